#pragma once
// The control commands of tolv-devsim, carried out on a bus of simulated devices:
//   list | plug NAME | unplug NAME | fault NAME none|noanswer|failwrite|late MS
//   press NAME profile|dpi|starlight   a button of the mouse on that cable or behind that
//                                      receiver; its codes go out on the notification interface
//   notify NAME CODE                   any 16-bit code (decimal or 0x hexadecimal) sent there
//   link NAME on|off                   a receiver's mouse back within reach (announced) or away
//   battery NAME PERCENT               the battery level the mouse reports
//   quit                               (answered here; the server's owner stops)
#include <string>

#include "sim/sim_bus.h"

namespace tolv::sim {

// Carries out one command; the answer tells what was done, or why not (then false).
bool RunDevsimCommand(Bus& bus, const std::string& command, std::string& answer);

}  // namespace tolv::sim
