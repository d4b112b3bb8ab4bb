// A free UDP port in a range of port numbers, for tests whose ports pass through fields that take
// only part of the port range (the plug-in window's port fields take 1024 to 49151).
#pragma once

namespace kinolyt::test {

// A port the system handed out for port 0 that lies in [lowest, highest], asked again until one
// does; free when asked (the socket is closed again). 0 when none came up.
int freeUdpPortInRange(int lowest = 1024, int highest = 49151);

}  // namespace kinolyt::test
