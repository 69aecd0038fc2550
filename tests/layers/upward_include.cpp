// Built as a file of framework/ that includes the App record above it: the build must refuse it
// (the include root of framework/ holds no room/), which Layers.UpwardIncludeDoesNotCompile checks.
#include "app/room/app.hpp"
