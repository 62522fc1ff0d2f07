#pragma once

#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <exception>

class Navigator;
class Session;

// The routines many screens share to open pages and to report a failed
// server call.
class Nav {
public:
    Nav(Session* session, Navigator* navigator) : m_session(session), m_navigator(navigator) {}

    // Signs out on 401, asks for the rules on "accept_rules", otherwise shows
    // the failure at the bottom of the window, unless `place` has closed.
    QCoro::Task<> showApiError(QPointer<QObject> place, std::exception_ptr failure) const;

private:
    Session* m_session;
    Navigator* m_navigator;
};
