/*
 * Builds the Qt host's file dialogs without running them: the FileFilter becomes a name filter
 * with a pattern that matches any letter case, and the dialog is set up for opening or saving. The
 * caller owns the returned dialog and runs it.
 */
#include "app/qt/file_dialog.h"

namespace vextar::app {

namespace {

// The explicit size means the view need not end in a terminator.
QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Each letter becomes a bracket pair, lower case first: "Js1" gives "*.[jJ][sS]1".
QString CaseInsensitivePattern(std::string_view extension) {
    QString pattern = QStringLiteral("*.");
    for (const char c : extension) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        if (lower || upper) {
            // Only ASCII letters swap case; any other byte, including non-ASCII ones, is copied as
            // it is.
            const char other = static_cast<char>(lower ? c - 'a' + 'A' : c - 'A' + 'a');
            pattern += QLatin1Char('[');
            pattern += QLatin1Char(lower ? c : other);
            pattern += QLatin1Char(lower ? other : c);
            pattern += QLatin1Char(']');
        } else {
            pattern += QLatin1Char(c);
        }
    }
    return pattern;
}

QString NameFilter(const FileFilter& filter) {
    return FromUtf8(filter.description) + QStringLiteral(" (") +
           CaseInsensitivePattern(filter.extension) + QLatin1Char(')');
}

std::unique_ptr<QFileDialog> MakeFileDialog(QWidget* parent, FileDialogKind kind,
                                            const FileFilter& filter,
                                            std::string_view suggestedName) {
    auto dialog = std::make_unique<QFileDialog>(parent);
    // Qt's own dialog: the same on every desktop, and a window that the
    // X tests can type into.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilter(NameFilter(filter));
    if (kind == FileDialogKind::Save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        // The suffix is given without a dot; the dialog adds it to a name that has none.
        dialog->setDefaultSuffix(FromUtf8(filter.extension));
    } else {
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(QFileDialog::ExistingFile);
    }
    if (!suggestedName.empty()) {
        dialog->selectFile(FromUtf8(suggestedName));
    }
    // Blocks input to every other window of the application while it is open.
    dialog->setWindowModality(Qt::ApplicationModal);
    return dialog;
}

}  // namespace vextar::app
