// The file dialogs of the Qt host on the offscreen platform: the pattern
// that lists a filter's files in any letter case, the dialogs' set-up, what
// they list and what their runs return.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/file_dialog.h"
#include "app/qt/qt_window_system.h"
#include "support/settings_files.h"

namespace vextar::app {
namespace {

const FileFilter kProfiles{"Profile Files(*.json)", "json"};

// Names matched the way the dialog's file list matches its filter, in
// letter case.
bool Matches(const QString& pattern, const QString& name) {
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(pattern));
    return re.match(name).hasMatch();
}

TEST(FileDialogPattern, MatchesTheExtensionInAnyLetterCase) {
    struct Case {
        const char* extension;
        const char* pattern;
        std::vector<const char*> listed;
        std::vector<const char*> left;
    };
    const std::vector<Case> cases = {
        {"json",
         "*.[jJ][sS][oO][nN]",
         {"a.JSON", "b.Json", "c.json", "x.y.jSoN"},
         {"d.txt", "e.json.bak", "json", "f.jsn", "g_json"}},
        {"JSON", "*.[jJ][sS][oO][nN]", {"a.JSON", "c.json"}, {"d.txt"}},
        {"mac", "*.[mM][aA][cC]", {"m.MAC", "m.mac"}, {"m.macro", "m.ma"}},
        {"mp3", "*.[mM][pP]3", {"s.MP3", "s.mp3"}, {"s.mp4", "s.mp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const QString pattern = CaseInsensitivePattern(c.extension);
        EXPECT_EQ(pattern.toStdString(), c.pattern);
        for (const char* name : c.listed) {
            EXPECT_TRUE(Matches(pattern, QString::fromUtf8(name))) << name;
        }
        for (const char* name : c.left) {
            EXPECT_FALSE(Matches(pattern, QString::fromUtf8(name))) << name;
        }
    }
    // The match above is in letter case: a plain pattern would miss these.
    EXPECT_FALSE(Matches(QStringLiteral("*.json"), QStringLiteral("a.JSON")));
}

// Dialogs remember their state in Qt's own settings file; these tests keep
// it out of the user's configuration.
class FileDialogOnScreen : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        config_ = new test::TempFolder();
        oldConfig_ = qgetenv("XDG_CONFIG_HOME");
        hadConfig_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_->Path()));
    }
    static void TearDownTestSuite() {
        if (hadConfig_) {
            qputenv("XDG_CONFIG_HOME", oldConfig_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
        delete config_;
        config_ = nullptr;
    }

    void Touch(const std::string& name) const { std::ofstream(folder_ / name) << "{}"; }

    test::TempFolder folder_;

  private:
    static inline test::TempFolder* config_ = nullptr;
    static inline QByteArray oldConfig_;
    static inline bool hadConfig_ = false;
};

TEST_F(FileDialogOnScreen, IsSetUpAsTheHostRunsIt) {
    struct Case {
        FileDialogKind kind;
        QFileDialog::AcceptMode accept;
        QFileDialog::FileMode mode;
        const char* suffix;
    };
    const Case cases[] = {
        {FileDialogKind::Open, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, ""},
        {FileDialogKind::Save, QFileDialog::AcceptSave, QFileDialog::AnyFile, "json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind == FileDialogKind::Open ? "open" : "save");
        QWidget owner;
        auto dialog = MakeFileDialog(&owner, c.kind, kProfiles);
        EXPECT_EQ(dialog->parentWidget(), &owner);
        EXPECT_EQ(dialog->acceptMode(), c.accept);
        EXPECT_EQ(dialog->fileMode(), c.mode);
        EXPECT_EQ(dialog->defaultSuffix().toStdString(), c.suffix);
        EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(dialog->testOption(QFileDialog::HideNameFilterDetails));
        EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog->nameFilters().join(QLatin1Char('|')).toStdString(),
                  "Profile Files(*.json) (*.[jJ][sS][oO][nN])");
        // The user sees the description as given.
        const auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(types, nullptr);
        ASSERT_EQ(types->count(), 1);
        EXPECT_EQ(types->itemText(0).toStdString(), kProfiles.description);
    }
}

TEST_F(FileDialogOnScreen, ListsTheFilterFilesInAnyLetterCase) {
    for (const char* name : {"a.JSON", "b.Json", "c.json", "d.txt", "e.json.bak"}) {
        Touch(name);
    }
    auto dialog = MakeFileDialog(nullptr, FileDialogKind::Open, kProfiles);
    dialog->setDirectory(QString::fromStdString(folder_.Path()));
    const auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    // The folder is read on a thread of the file model.
    std::vector<std::string> listed;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        listed.clear();
        const QAbstractItemModel* model = list->model();
        for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
            listed.push_back(
                model->index(row, 0, list->rootIndex()).data().toString().toStdString());
        }
        if (listed.size() >= 3) {
            break;
        }
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"a.JSON", "b.Json", "c.json"}));
}

// Acts on the topmost modal window once it is a `T`, from the event loop of
// the modal run; the timer belongs to `scope`.
template <typename T>
void WhenModal(QObject& scope, std::function<void(T*)> act) {
    auto* timer = new QTimer(&scope);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (widget != nullptr && widget->isVisible()) {
            timer->stop();
            act(widget);
        }
    });
    timer->start();
}

// The runs come before the main window's tests (this file is first in the
// program's sources): once a window ends the event loop, later modal runs
// in the same process return at once.
TEST_F(FileDialogOnScreen, RunsReturnTheChosenPathOrNothing) {
    Touch("old.json");
    Touch("c.JSON");
    struct Run {
        const char* what;
        FileDialogKind kind;
        std::string name;                                   // given to the dialog; empty: cancelled
        std::optional<QMessageBox::StandardButton> answer;  // to "replace it?"
        std::optional<std::string> expected;
    };
    const std::vector<Run> runs = {
        {"save adds the extension", FileDialogKind::Save, "mine", {}, "mine.json"},
        {"save keeps a typed extension", FileDialogKind::Save, "mine.txt", {}, "mine.txt"},
        {"save over a file, replaced", FileDialogKind::Save, "old.json", QMessageBox::Yes,
         "old.json"},
        {"save over a file once the extension is added", FileDialogKind::Save, "old",
         QMessageBox::Yes, "old.json"},
        {"save over a file, refused", FileDialogKind::Save, "old.json", QMessageBox::No, {}},
        {"save cancelled", FileDialogKind::Save, "", {}, {}},
        {"open an existing file", FileDialogKind::Open, "c.JSON", {}, "c.JSON"},
        {"open cancelled", FileDialogKind::Open, "", {}, {}},
    };
    QtWindowSystem windows;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.what);
        QObject scope;
        bool asked = false;
        WhenModal<QFileDialog>(scope, [&](QFileDialog* dialog) {
            if (run.name.empty()) {
                dialog->reject();
                return;
            }
            if (run.kind == FileDialogKind::Open) {
                // Typed by the user in the folder.
                dialog->setDirectory(QString::fromStdString(folder_.Path()));
                auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                ASSERT_NE(edit, nullptr);
                edit->setText(QString::fromStdString(run.name));
            }
            if (run.answer) {
                WhenModal<QMessageBox>(scope, [&](QMessageBox* box) {
                    asked = true;
                    box->button(*run.answer)->click();
                });
            }
            // What the dialog's Save or Open button does.
            static_cast<QDialog*>(dialog)->accept();
            // A refused overwrite leaves the dialog open.
            if (dialog->isVisible()) {
                dialog->reject();
            }
        });
        const std::optional<std::string> chosen =
            run.kind == FileDialogKind::Save
                ? windows.SaveFileDialog(nullptr, kProfiles,
                                         run.name.empty() ? std::string() : folder_ / run.name)
                : windows.OpenFileDialog(nullptr, kProfiles);
        std::optional<std::string> expected;
        if (run.expected) {
            expected = folder_ / *run.expected;
        }
        EXPECT_EQ(chosen, expected);
        EXPECT_EQ(asked, run.answer.has_value());
    }
}

}  // namespace
}  // namespace vextar::app
