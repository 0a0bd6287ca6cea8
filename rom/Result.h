#pragma once
// What a command did: done, or why not in words a user reads, with the
// caption of the message box the window shows it in. A command whose caller
// branches on more than ok derives from it and adds the kind and any payload.

#include <cstring>
#include <string>
#include <utility>

namespace qm {

struct [[nodiscard]] Result {
    bool ok = false;
    std::string message;  // the failure; on success whatever the command reports, or empty
    std::string caption;

    static Result Done(std::string message = {}, std::string caption = {}) {
        return Result{true, std::move(message), std::move(caption)};
    }
    static Result Failed(std::string message, std::string caption = {}) {
        return Result{false, std::move(message), std::move(caption)};
    }
};

// A Result and what the command made when it succeeded.
template <typename T>
struct Valued : Result {
    T value{};
};

// The system's words for errno value err, for a failure's message.
inline std::string SystemReason(int err) { return err ? std::strerror(err) : "unknown error"; }

}  // namespace qm
