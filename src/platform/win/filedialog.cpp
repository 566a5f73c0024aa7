/*
 * Runs a modal Qt file dialog for each call, with GBK texts turned into Qt strings on the way in
 * and the first chosen path turned back on the way out; a cancelled dialog gives an empty string.
 */
#include "filedialog.h"

#include "app.h"
#include "qtext.h"

#include <QFileDialog>
#include <QStringList>

namespace win {

std::string openFileDialog(QWidget* owner, const std::vector<std::string>& filters, std::string_view title) {
    // Comes first because Qt cannot build a widget without an application object.
    ensureApplication();
    QFileDialog dlg(owner, toQt(title));
    dlg.setObjectName(QStringLiteral("OpenDialog1"));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setFileMode(QFileDialog::ExistingFile);
    QStringList f;
    for (const auto& p : filters) f << toQt(p);
    dlg.setNameFilters(f);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return fromQt(dlg.selectedFiles().front());
}

std::string saveFileDialog(QWidget* owner, const std::vector<std::string>& filters, std::string_view folder,
                           std::string_view title) {
    ensureApplication();
    QFileDialog dlg(owner, toQt(title), toQt(folder));
    dlg.setObjectName(QStringLiteral("SaveDialog1"));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile also accepts a name that does not exist yet, which ExistingFile in the open dialog
    // refuses.
    dlg.setFileMode(QFileDialog::AnyFile);
    QStringList f;
    for (const auto& p : filters) f << toQt(p);
    dlg.setNameFilters(f);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return fromQt(dlg.selectedFiles().front());
}

} // namespace win
