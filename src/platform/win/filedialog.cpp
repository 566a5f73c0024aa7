#include "filedialog.h"

#include "app.h"
#include "msgbox.h"
#include "qtext.h"

#include "platform/text/text.h"

#include <QFileDialog>
#include <QStringList>

namespace win {

namespace {

// The suite keeps paths as GBK texts: a name with a character that GBK lacks would come
// back with "?" in its place and name no file. The dialog refuses it while the name is
// still whole, and stays open for another choice.
class FileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        for (const QString& f : selectedFiles()) {
            if (fitsGbk(f)) continue;
            messageBox(notGbkPathMessage(), {}, MB_ICONWARNING, this);
            return;
        }
        QFileDialog::accept();
    }
};

std::string run(FileDialog& dlg, const std::vector<std::string>& filters) {
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    QStringList f;
    for (const auto& p : filters) f << toQt(p);
    dlg.setNameFilters(f);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return fromQt(dlg.selectedFiles().front());
}

} // namespace

const std::string& notGbkPathMessage() {
    static const std::string m = "所选文件的路径中有无法使用的字符（不在中文 GBK 字符集内）。"_gbk +
                                 "\r\n请把该文件或它所在的文件夹改用中文、字母或数字命名后，再重新选择文件。"_gbk;
    return m;
}

std::string openFileDialog(QWidget* owner, const std::vector<std::string>& filters, std::string_view title) {
    ensureApplication();
    FileDialog dlg(owner, toQt(title));
    dlg.setObjectName(QStringLiteral("OpenDialog1"));
    dlg.setFileMode(QFileDialog::ExistingFile);
    return run(dlg, filters);
}

std::string saveFileDialog(QWidget* owner, const std::vector<std::string>& filters, std::string_view folder,
                           std::string_view title) {
    ensureApplication();
    FileDialog dlg(owner, toQt(title), toQt(folder));
    dlg.setObjectName(QStringLiteral("SaveDialog1"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    return run(dlg, filters);
}

} // namespace win
