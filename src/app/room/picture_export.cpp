// Exporting the picture: names, presets and the export flows. See picture_export.hpp.
#include "app/room/picture_export.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/framework/canvas.hpp"
#include "app/framework/tool_lifecycle.hpp"
#include "app/room/document_actions.hpp"
#include "app/shell/file_dialogs.hpp"
#include "app/shell/motion.hpp"
#include "app/shell/open_external.hpp"
#include "app/shell/settings.hpp"
#include "app/shell/theme.hpp"
#include "app/shell/utf8_text.hpp"
#include "app/widgets/param_slider.hpp"
#include "app/widgets/widgets.hpp"
#include "engine/pixel/resample.hpp"

#include "app/room/app.hpp"

namespace vx {

namespace fs = std::filesystem;

CanvasSize export_target_size(CanvasSize canvas, std::size_t preset) {
    // An index past the table means no preset: the canvas keeps its size and no error is raised.
    if (preset >= kExportSizes.size()) return canvas;
    const std::uint32_t limit = kExportSizes[preset].limit;
    const std::uint32_t longer = std::max(canvas.width, canvas.height);
    if (limit == 0 || longer <= limit) return canvas;
    // Reached only when the longer side exceeds a limit above zero, so the divisor is not zero and
    // the scale stays below 1. A 6000x4000 canvas under "2048" gets about 0.3413 and comes out as
    // 2048x1365.
    const float s = float(limit) / float(longer);
    auto side = [s](std::uint32_t v) -> std::uint32_t {
        const float scaled = std::floor(float(v) * s + 0.5f);
        // A very thin picture would lose its short side: 10000x3 under "1080" scales 3 to 0.324,
        // which rounds to 0 and is raised to 1. The negated test also catches NaN, which compares
        // false with everything.
        if (!(scaled >= 1.0f)) return 1;
        // Converting a float beyond the integer's range is undefined behaviour, so the value is
        // capped before the cast.
        if (scaled >= 4294967295.0f) return 4294967295u;
        return std::uint32_t(scaled);
    };
    return CanvasSize{side(canvas.width), side(canvas.height)};
}

std::string file_name_filter(std::string_view text) {
    // Dropping '/' and '.' means a document name can add neither a folder nor an extension of its
    // own to the file name: "a/b.c" becomes "abc".
    return keep_characters(text, [](std::int32_t c) { return c == ' ' || c == '-' || c == '_' || is_alphanumeric(c); });
}

std::string saved_picture_name(std::string_view document_name, std::string_view time36, ExportFormat format) {
    std::string name = file_name_filter(document_name);
    // Trimming comes after the filter, since dropped characters can leave spaces at the ends, and
    // before the replacement, so those spaces don't become dashes. " My trip !" filters to " My
    // trip ", trims to "My trip" and ends as "My-trip".
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) name.clear();
    else name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    std::replace(name.begin(), name.end(), ' ', '-');
    // File systems refuse names over 255 bytes; a long document name is cut at a character
    // boundary so the save still succeeds.
    if (name.size() > kSavedNameLimit) {
        // The byte at the cut is the first one dropped. If it continues a UTF-8 character, the cut
        // moves back to that character's start: one occupying bytes 199 to 201 is left out whole
        // and the name ends at 199 bytes.
        std::size_t cut = kSavedNameLimit;
        while (cut > 0 && (std::uint8_t(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    if (name.empty()) name = "Velunatrix";
    return name + "-" + std::string(time36) + "." + std::string(export_format_info(format).extension);
}

Result<bool> path_taken(const std::string& path) {
    struct stat st {};
    // lstat looks at a link itself, not its target, so a dangling link counts as taken instead of
    // being written through.
    if (::lstat(path.c_str(), &st) == 0) return true;
    // errno is copied at once because a later library call may overwrite it.
    const int e = errno;
    if (e == ENOENT) return false;
    return make_error(std::strerror(e));
}

Result<std::string> unclashed_path(const std::string& folder, const std::string& name,
                                   const std::function<Result<bool>(const std::string&)>& taken) {
    // Only the last extension is split off, so the number lands right before it: "a.b.png" is
    // followed by "a.b-2.png", then "a.b-3.png".
    const fs::path dir(folder);
    const fs::path p(name);
    const std::string stem = p.stem().string(), ext = p.extension().string();
    for (unsigned k = 1; k <= kClashSuffixLimit; ++k) {
        std::string candidate = (dir / (k == 1 ? name : stem + "-" + std::to_string(k) + ext)).string();
        Result<bool> found = taken(candidate);
        // A failed look-up is neither taken nor free; going on would likely repeat the same
        // failure for thousands of names.
        if (!found.ok()) return found.error_value();
        if (!*found) return candidate;
    }
    return make_error("every name from " + name + " to " + stem + "-" + std::to_string(kClashSuffixLimit) + ext +
                      " is taken in " + folder);
}

std::string export_dialog_name(std::string_view document_name, ExportFormat format) {
    return std::string(document_name) + "-velunatrix." + std::string(export_format_info(format).extension);
}

std::string export_path_with_format(const std::string& path, ExportFormat selected) {
    // A recognised extension wins over the selected format, so "a.jpg" stays as typed even with
    // another format selected. An unrecognised one is replaced, not extended: "photo.txt" loses
    // its "txt".
    if (export_format_from_path(path)) return path;
    fs::path p(path);
    p.replace_extension(std::string(export_format_info(selected).extension));
    return p.string();
}

bool ready_to_export(App& app) {
    if (app.job) {
        app.set_status(kFinishRenderingFirst);
        return false;
    }
    // The open tool's edit has to be in the document before it is written. Applying may start a
    // job whose result arrives later, hence the second check. The tool stays applied even if the
    // user then cancels the save dialog.
    if (app.tool != Tool::None) {
        apply_tool(app);
        if (app.job) {
            app.set_status(kFinishRenderingFirst);
            return false;
        }
    }
    return true;
}

std::optional<std::string> save_to_device(App& app) {
    if (!ready_to_export(app)) return std::nullopt;
    std::error_code ec;
    // Messages and the saved line show the full path, whatever form the setting has.
    fs::path folder_path = fs::absolute(save_dir(), ec);
    // Without an absolute form the setting is used as it stands; the save goes on and only the
    // messages show a shorter path.
    if (ec) folder_path = save_dir();
    const std::string folder = folder_path.lexically_normal().string();
    ec.clear();
    fs::create_directories(folder, ec);
    // create_directories returns false for a folder that already exists, so its return value is no
    // sign of failure; the error code and the folder check decide.
    if (ec || !fs::is_directory(folder)) {
        app.set_status("Cannot create " + folder + ": " + (ec ? ec.message() : std::string("not a folder")));
        return std::nullopt;
    }
    const std::string name = saved_picture_name(app.document_name, timestamp_base36(), app.export_format);
    // An earlier picture saved in the same second keeps its file. A folder whose names cannot
    // be looked up ends the save here: nothing could be written there anyway.
    Result<std::string> free_path = unclashed_path(folder, name, path_taken);
    if (!free_path.ok()) {
        app.set_status("Save failed: " + free_path.error());
        return std::nullopt;
    }
    const std::string& path = *free_path;
    // The resize below works on this copy, so the open document keeps its full size. Only the
    // layers and the dimensions are carried over.
    Document copy;
    copy.layers = app.document.layers;
    copy.width = app.document.width;
    copy.height = app.document.height;
    const CanvasSize target = export_target_size(CanvasSize{copy.width, copy.height}, app.export_size);
    // An unchanged size skips resampling, so a picture within the limit is written with its own
    // pixels.
    if (target != CanvasSize{copy.width, copy.height}) copy.resize(target.width, target.height, ResizeFilter::Lanczos3);
    Status written = export_image(copy, path, app.export_format, app.export_quality);
    if (!written.ok()) {
        app.set_status("Save failed: " + written.error());
        return std::nullopt;
    }
    app.set_status("Saved to " + path);
    // Set only after a successful write; a failed save leaves the previous path in place.
    app.last_saved_picture = path;
    return path;
}

void save_picture_as(App& app, const ExportPathChooser& choose) {
    if (!ready_to_export(app)) return;
    const ExportFormatInfo& info = export_format_info(app.export_format);
    std::optional<std::string> chosen =
        choose(kExportDialogTitle, export_dialog_name(app.document_name, app.export_format), info.filter_label,
               info.extension);
    // An empty path is treated like a cancelled dialog: nothing is written and the status stays as
    // it was.
    if (!chosen || chosen->empty()) return;
    const std::string path = export_path_with_format(*chosen, app.export_format);
    // The format follows the final path, so the contents match the extension the user typed rather
    // than the selected format.
    const ExportFormat format = export_format_from_path(path).value_or(app.export_format);
    Status written = export_image(app.document, path, format, app.export_quality);
    if (!written.ok()) app.set_status("Export failed: " + written.error());
    else app.set_status("Exported " + path);
}

SaveDialogRequest picture_save_request(const App& app) {
    const ExportFormatInfo& info = export_format_info(app.export_format);
    return SaveDialogRequest{kExportDialogTitle,
                             export_dialog_name(app.document_name, app.export_format),
                             {FileFilter{std::string(info.filter_label), {std::string(info.extension)}}},
                             dialog_start_folder(save_dir())};
}

void begin_save_picture_as(App& app) {
    // The dialog check comes first, so a second press while one is showing does not apply an open
    // tool.
    if (app.save_dialog_for || !ready_to_export(app)) return;
    // The mark is set only when the dialog really started; otherwise it would block later
    // attempts.
    if (begin_save_dialog(picture_save_request(app))) app.save_dialog_for = SaveDialogFor::Picture;
}

void open_save_folder(App& app) {
    std::error_code ec;
    fs::path folder = save_dir();
    fs::create_directories(folder, ec);
    // This reuses the error code, so a failure to create the folder shows up only through the
    // folder check below.
    folder = fs::absolute(folder, ec);
    // A folder that could not be made has nothing to show; that is not worth a message.
    if (ec || !fs::is_directory(folder, ec)) return;
    if (Status opened = open_external(ExternalTarget::Folder, folder.string()); !opened.ok())
        app.set_status(opened.error());
}

// ================================================================ drawing

}  // namespace vx
