#include "app/shell/version.hpp"
