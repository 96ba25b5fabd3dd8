// What a test can see of its own process: to check that calls release what they took.
#pragma once

namespace support {

// Descriptors open in this process.
int openDescriptors();
// Threads of this process that have not ended.
int runningThreads();
// CPU time this process has used, in milliseconds.
double processCpuMs();

}  // namespace support
