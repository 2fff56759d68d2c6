#pragma once

namespace voskelt {

// Error numbers follow the BASIC runtime's numbering, the one DOS doors
// reported, so a sysop who knows those numbers reads the log without a key.
// 0 means "none".
using ErrorNumber = int;

namespace error {
inline constexpr ErrorNumber kNone = 0;
inline constexpr ErrorNumber kIllegalFunctionCall = 5;
inline constexpr ErrorNumber kLineTooLong = 23;
inline constexpr ErrorNumber kFileNotFound = 53;
inline constexpr ErrorNumber kDeviceIo = 57;
inline constexpr ErrorNumber kDiskFull = 61;
inline constexpr ErrorNumber kReadPastEnd = 62;
inline constexpr ErrorNumber kBadFileName = 64;
inline constexpr ErrorNumber kDeviceUnavailable = 68;
inline constexpr ErrorNumber kPermissionDenied = 70;
inline constexpr ErrorNumber kPathAccess = 75;
inline constexpr ErrorNumber kDoorInoperable = 255;
}  // namespace error

}  // namespace voskelt
