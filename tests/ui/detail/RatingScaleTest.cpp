/*
 * Tables of inputs and expected results fix the arithmetic of the rating scales: press scores
 * stored up to 40 and typed up to 20, user ratings at two points a star, and five stars shown in
 * halves. They also cover the reading of typed integers, the choice of star symbols and the effect
 * of repeated taps. The functions are called statically, so the order of the tests does not
 * matter.
 */
#include "ui/detail/RatingScale.h"
#include "ui/detail/DecimalInteger.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <limits>
#include <optional>

TEST(RatingScaleTest, StarsOfEachScale)
{
    struct Case {
        qint64 score;
        double stars;
    };
    // Eight points make a star, rounded to the nearest half with ties going up: 30 is 3.75 and
    // gives 4.0, while 1 is 0.125 and gives 0.0.
    for (const Case& c : {Case{1, 0.0}, Case{2, 0.5}, Case{30, 4.0}, Case{34, 4.5}, Case{40, 5.0}})
        EXPECT_EQ(RatingScale::starsOfPressScore(c.score), c.stars) << c.score;
    EXPECT_EQ(RatingScale::starsOfVoto(7), 3.5);
    // A typed score counts double, so 15 acts like 30. A negative one is not clamped here: -3
    // becomes -0.75 and rounds away from zero to -1.0.
    for (const Case& c : {Case{15, 4.0}, Case{20, 5.0}, Case{1, 0.5}, Case{-3, -1.0}})
        EXPECT_EQ(RatingScale::starsOfTypedPress(c.score), c.stars) << c.score;
    // A press score wins over the user's rating.
    EXPECT_EQ(RatingScale::starsOf(30, 3), 4.0);
    EXPECT_EQ(RatingScale::starsOf(std::nullopt, 7), 3.5);
    EXPECT_EQ(RatingScale::votoOfStars(2.5), 5);
    // Doubling 0.25 gives 0.5, which rounds up to 1.
    EXPECT_EQ(RatingScale::votoOfStars(0.25), 1);
}

TEST(RatingScaleTest, TypedPressScoresAreKeptWithinTheScale)
{
    struct Case {
        qint64 typed;
        qint64 stored;
    };
    // Typed values are held between 0 and 20 and then doubled, so 25 is stored as 40, just like
    // 20.
    for (const Case& c : {Case{25, 40}, Case{20, 40}, Case{15, 30}, Case{0, 0}, Case{-3, 0}})
        EXPECT_EQ(RatingScale::pressScoreOfTyped(c.typed), c.stored) << c.typed;
    // Halving drops the remainder: 16.5 becomes 16.
    EXPECT_EQ(RatingScale::pressOutOfTwenty(33), 16);
}

TEST(RatingScaleTest, TypedIntegersTakeASignAndBlanksWithinSixtyFourBits)
{
    struct Case {
        QString text;
        std::optional<qint64> value;
    };
    // Overflow gives no value rather than the nearest limit. The smallest number needs care,
    // because its digits alone exceed the largest positive one and cannot be read first and
    // negated afterwards.
    const Case cases[] = {
        {" +15 ", 15},
        {"-3", -3},
        {"\n1994\t", 1994},
        {"9223372036854775807", 9223372036854775807LL},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"x", std::nullopt},
        {"19a4", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-3", std::nullopt},
        {"1 5", std::nullopt},
        {"1.5", std::nullopt},
        // Digits of other scripts are not decimal digits here.
        {QStringLiteral("\u0661\u0662"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecimalInteger::read(c.text), c.value) << c.text.toStdString();
}

TEST(RatingScaleTest, StarSymbolsFillWholeAndLeftHalves)
{
    const auto symbols = [](double rating) {
        QStringList all;
        for (int index = 0; index < RatingScale::starCount; ++index)
            all << RatingScale::starSymbol(rating, index);
        return all;
    };
    const QString full = QStringLiteral("star.fill");
    const QString half = QStringLiteral("star.leadinghalf.filled");
    const QString empty = QStringLiteral("star");
    // A star is full only when the rating covers it wholly and half from 0.5 on: the last star has
    // 0.7 at 4.7 and 0.4 at 4.4.
    EXPECT_EQ(symbols(4.7), (QStringList{full, full, full, full, half}));
    EXPECT_EQ(symbols(4.4), (QStringList{full, full, full, full, empty}));
    EXPECT_EQ(symbols(3.5), (QStringList{full, full, full, half, empty}));
    EXPECT_EQ(symbols(0), (QStringList{empty, empty, empty, empty, empty}));
    EXPECT_EQ(symbols(5), (QStringList{full, full, full, full, full}));
}

TEST(RatingScaleTest, TapsAlternateAStarsHalfAndFullValue)
{
    double rating = 0;
    QList<double> seen;
    // The result of a tap is the input of the next. Star 2 goes to 2.5, then 3.0, then back to
    // 2.5; star 0 then sets 0.5 whatever was there.
    for (int index : {2, 2, 2, 0}) {
        rating = RatingScale::tapped(rating, index);
        seen << rating;
    }
    EXPECT_EQ(seen, (QList<double>{2.5, 3.0, 2.5, 0.5}));
    // A rating near but not at a half counts as that half.
    EXPECT_EQ(RatingScale::tapped(2.3, 2), 3.0);
    // 2.75 rounds up to 3.0, the full value of star 2, so the tap goes to the half.
    EXPECT_EQ(RatingScale::tapped(2.75, 2), 2.5);
}
