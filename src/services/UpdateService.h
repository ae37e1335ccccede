#pragma once

#include <QCoro/QCoroTask>

// The application's update check, as the windows and menus call it.
class UpdateService {
  public:
    UpdateService() = default;
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;
    virtual ~UpdateService() = default;

    // Decides by itself whether a check is due and returns at once.
    virtual void checkOnLaunch() = 0;
    // Checks now and reports the result to the user.
    virtual QCoro::Task<> checkNow() = 0;
};

// Stands in while the application has no update feed: checks nothing.
class NoUpdateService : public UpdateService {
  public:
    void checkOnLaunch() override {}
    QCoro::Task<> checkNow() override { co_return; }
};
