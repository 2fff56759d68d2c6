#pragma once

namespace voskelt {

// Numbers the steps of a run. The error notice and the log line print the
// label of the step that raised a failure, so these values are output.
using LineLabel = int;

namespace label {
inline constexpr LineLabel kStartUp = 1;
inline constexpr LineLabel kHandleError = 10000;
inline constexpr LineLabel kTrapExit = 10020;
inline constexpr LineLabel kShowNotice = 10025;
inline constexpr LineLabel kPrepareRun = 10040;
inline constexpr LineLabel kCheckPortSetting = 10120;
inline constexpr LineLabel kSendLine = 10170;
inline constexpr LineLabel kSendInline = 10200;
inline constexpr LineLabel kCheckCarrier = 10380;  // also the colour selections
inline constexpr LineLabel kExitEntry = 10410;
inline constexpr LineLabel kShutDown = 10420;
}  // namespace label

}  // namespace voskelt
