// The headless harness moved to program/headless.hpp; the tests of the editor still name it here.
#pragma once

#include "app/program/headless.hpp"
