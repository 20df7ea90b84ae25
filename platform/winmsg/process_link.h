#pragma once
// The link of this process to the other running programs of the user. While a ProcessLink
// lives, the process listens on a socket in the runtime folder, so its top-level windows
// receive broadcasts, can be found by FindWindow and get WM_COPYDATA from the other programs;
// and its own broadcasts, FindWindow and messages to windows found there reach them.
// Without a link, all of these stay inside the process.
//
// Only programs of the same user can connect (the folder is private and every connection's
// credentials are checked). A peer that has gone is dropped without error.
#include <filesystem>
#include <memory>
#include <string>

namespace tolv {

namespace detail {
class LinkCore;
}

class ProcessLink {
public:
    ProcessLink();
    // Stops listening and joins the link's thread; requests still under way fail.
    ~ProcessLink();
    ProcessLink(const ProcessLink&) = delete;
    ProcessLink& operator=(const ProcessLink&) = delete;

    bool Listening() const { return core_ != nullptr; }
    // Why the link could not be opened (no runtime folder, a link already open, ...).
    const std::string& Error() const { return error_; }
    std::filesystem::path SocketPath() const;

private:
    std::shared_ptr<detail::LinkCore> core_;
    std::string error_;
};

}  // namespace tolv
