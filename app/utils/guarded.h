#pragma once

#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <exception>
#include <optional>
#include <type_traits>

// Awaits `call` for `owner`, a screen that may close while the reply is on its
// way. Gives back the value only while the owner still stands, and hands a
// failure to `failed` only then, so a late reply changes nothing and shows
// nothing. The owner may be used at once: nothing runs between this check and
// the caller going on.
template<typename T, typename Failed>
QCoro::Task<std::optional<T>> guarded(QPointer<QObject> owner, QCoro::Task<T> call, Failed&& failed)
{
    static_assert(std::is_lvalue_reference_v<Failed> || std::is_trivially_destructible_v<std::remove_reference_t<Failed>>,
                  "g++ 12 destroys twice what a lambda written inside co_await captures: name such a lambda first");
    std::decay_t<Failed> handler(std::forward<Failed>(failed));
    std::optional<T> value;
    // Kept, not handled in the catch: g++ 12 cannot co_await there, and the
    // owner has to be checked first.
    std::exception_ptr failure;
    try {
        value = co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!owner)
        co_return std::nullopt;
    if (failure)
        handler(failure);
    co_return value;
}
