#pragma once

namespace voskelt {

// Numbers the steps of a run. The error notice and the log line print the
// label of the step that raised a failure, so these values are output.
using LineLabel = int;

namespace label {
inline constexpr LineLabel kStartUp = 1;
inline constexpr LineLabel kHandleError = 10000;
inline constexpr LineLabel kShowNotice = 10025;
inline constexpr LineLabel kPrepareRun = 10040;
inline constexpr LineLabel kCheckPortSetting = 10120;
inline constexpr LineLabel kSendLine = 10170;
inline constexpr LineLabel kSendInline = 10200;
inline constexpr LineLabel kCheckCarrier = 10380;  // also the colour selections
// The trap's last step (10020) and the exit's entry (10410) only go to the
// exit sequence, which takes 10420 at once: no failure can carry them.
inline constexpr LineLabel kShutDown = 10420;
}  // namespace label

}  // namespace voskelt
