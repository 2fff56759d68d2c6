#pragma once

namespace voskelt {

// Readies the process for whatever the host hands it, before anything is
// opened: standard descriptors 0-2 open, the signals that would stop or
// kill the door half-way ignored, no core file or memory reads by others.
void guardProcess();

}  // namespace voskelt
