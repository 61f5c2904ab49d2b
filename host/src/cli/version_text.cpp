/*
 * Builds the version line first and then tries the plug-in line, so a failed lookup or hash still
 * leaves the version to print.
 */
#include "cli/version_text.h"

#include <exception>
#include <filesystem>

#include "cli/plugin_paths.h"
#include "evaluation/content_hash.h"
#include "library/text_forms.h"

namespace zoq_cli {

std::string version_text() {
    std::string text = "zoq " ZOQ_VERSION "\n";
    try {
        const std::string path =
            std::filesystem::absolute(plugin_path(std::nullopt)).lexically_normal().string();
        // The hash is computed before anything is appended, so an exception leaves no half-written
        // line.
        text += "plug-in " + zoq_host::escaped(path) + " " +
                zoq_evaluation::file_content_hash(path, "the plug-in") + "\n";
    } catch (const std::exception &error) {
        text += "plug-in: " + std::string(error.what()) + "\n";
    }
    return text;
}

}  // namespace zoq_cli
