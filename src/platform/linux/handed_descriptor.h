#pragma once

#include <string>

namespace voskelt {

// What a descriptor that the host hands the door is.

// Whether fd is a connected stream socket (a DOOR32.SYS handle must be);
// otherwise `shortfall` says what it is, as a sysop would say it.
bool isConnectedStreamSocket(int fd, std::string& shortfall);
// Whether fd is a connected stream socket of IPv4 or IPv6: a caller's
// connection, never a host's local stream such as the journal's.
bool isConnectedTcpSocket(int fd);

// The far end of a connected socket, as a sysop would say it: "127.0.0.1
// port 40512", "::1 port 23", "/run/bbs.sock"; empty where it has none.
std::string peerAddress(int fd);

// What a descriptor is, as a sysop would say it: "closed", "a pipe",
// "/dev/null, a character device", "/srv/bbs/out.txt, a regular file".
std::string descriptorDescription(int fd);

}  // namespace voskelt
