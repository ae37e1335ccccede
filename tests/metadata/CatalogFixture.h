#pragma once

#include "scanning/MetadataCatalog.h"
#include "scanning/MetadataFile.h"
#include "support/GameBuilder.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <utility>
#include <vector>

// A catalogue from (file name, flat JSON) pairs, merged in the given order like a real load.
inline MetadataCatalog::Contents catalogContents(const std::vector<std::pair<QString, QByteArray>>& files)
{
    MetadataCatalog::Contents contents;
    for (const auto& [name, json] : files) {
        MetadataDecodeError error;
        const auto entries = metadataEntriesFromJson(QJsonDocument::fromJson(json).object(), {}, &error);
        EXPECT_TRUE(entries) << error.description().toStdString();
        if (!entries || entries->isEmpty())
            continue;
        for (auto it = entries->constBegin(); it != entries->constEnd(); ++it)
            contents.merged.insert(it.key(), it.value());
        contents.bySystem.insert(name, *entries);
    }
    return contents;
}

// A freshly scanned game: the scanner's placeholder year, rating and developer.
inline Game scannedGame(const QString& title, const QString& rom, const QString& system)
{
    return GameBuilder().titolo(title).placeholders().rom(rom).system(system).core(QStringLiteral("fbneo"));
}
