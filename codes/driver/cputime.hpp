#pragma once

namespace oxlip {

// User plus system CPU time of the process, in seconds.
float cputime();

}  // namespace oxlip
