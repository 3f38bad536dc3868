#pragma once

// The file dialogs of the Qt host, made apart from their run so that their
// set-up can be checked without showing them.

#include <QFileDialog>
#include <QString>
#include <memory>
#include <string_view>

#include "app/app_window.h"

namespace vextar::app {

// A wildcard pattern for the names that end in "." + `extension` in any
// letter case: "json" gives "*.[jJ][sS][oO][nN]". Characters other than
// ASCII letters are kept as they are.
QString CaseInsensitivePattern(std::string_view extension);

// The name filter a dialog lists `filter` with: its description followed
// by the pattern, which the dialog hides.
QString NameFilter(const FileFilter& filter);

enum class FileDialogKind { Open, Save };

// A Qt (not the desktop's) file dialog over `parent`, set up as the window
// system runs it: open takes an existing file only; save takes a new name,
// adds the extension to a name without one and asks before overwriting.
std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, FileDialogKind kind,
                                            const FileFilter& filter,
                                            std::string_view suggestedName = {});

}  // namespace vextar::app
