#pragma once

namespace voskelt {

// Numbers the steps of a run. The error notice and the log line print the
// label of the step that raised a failure, so these values are output.
using LineLabel = int;

namespace label {
inline constexpr LineLabel kStartUp = 1;
// The greeting's steps: the form feed, then each piece's colour and the
// piece, then the exit.
inline constexpr LineLabel kGreetingFormFeed = 200;
inline constexpr LineLabel kPleaseWait = 210;
inline constexpr LineLabel kFirstNameColour = 220;
inline constexpr LineLabel kFirstName = 230;
inline constexpr LineLabel kWhileTheColour = 240;
inline constexpr LineLabel kWhileThe = 250;
inline constexpr LineLabel kDoorNameColour = 260;
inline constexpr LineLabel kDoorName = 270;
inline constexpr LineLabel kDoorWordColour = 275;
inline constexpr LineLabel kDoorWord = 277;
inline constexpr LineLabel kIsLoadedColour = 280;
inline constexpr LineLabel kIsLoaded = 290;
inline constexpr LineLabel kApproxColour = 300;
inline constexpr LineLabel kApprox = 310;
inline constexpr LineLabel kTimeColour = 320;
inline constexpr LineLabel kTime = 330;
inline constexpr LineLabel kSecondsColour = 340;
inline constexpr LineLabel kSeconds = 350;
inline constexpr LineLabel kGreetingExit = 360;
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
