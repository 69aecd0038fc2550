// Built as a file of framework/ that includes its own folder and the folders below it, which
// compiles: the control of Layers.UpwardIncludeDoesNotCompile.
#include "app/framework/editor_context.hpp"
#include "app/shell/cli.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/document/document.hpp"
