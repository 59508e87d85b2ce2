#include <QApplication>
#include <QFont>

#include "client/shell/config_dialog.h"
#include "client/shell/main_window.h"
#include "client/shell/qt_dialogs.h"
#include "client/shell/update_window.h"
#include "client/sms/callback_window.h"
#include "platform/reg_file_store.h"
#include "platform/sodium_secrets.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The design's fonts are Windows fonts; map them to the installed Korean fonts.
    QFont::insertSubstitutions("굴림", {"NanumGothic", "Noto Sans CJK KR"});
    QFont::insertSubstitutions("굴림체", {"NanumGothicCoding", "Noto Sans Mono CJK KR"});
    QFont::insertSubstitutions("Tahoma", {"DejaVu Sans", "NanumGothic"});

    auto storePath = orufax::DefaultRegistryPath();
    orufax::RegFileStore store(storePath);
    orufax::SodiumSecrets secrets(orufax::KeyFileFor(storePath));
    orufax::QtDialogs dialogs;

    orufax::ShellContext shell;
    shell.workDir = QCoreApplication::applicationDirPath().toStdString();
    shell.store = &store;
    shell.secrets = &secrets;
    shell.dialogs = &dialogs;
    shell.addresses = {"02-0000-0000", "http://www.solvane.example/", "http://support.solvane.example/"};

    orufax::TOruFaxMainForm mainForm(shell);
    mainForm.FormCreate();
    orufax::TOruFaxConfigForm configForm(shell, mainForm, &mainForm);
    orufax::TOruFaxUpdateForm updateForm(&mainForm);
    orufax::TOruFaxCallBackForm callBackForm(&mainForm);
    mainForm.SetConfigForm(&configForm);

    mainForm.FormShow();
    mainForm.show();
    return app.exec();
}
