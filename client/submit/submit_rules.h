#pragma once
// The rules of sending converted documents: counting destinations, the messages of the
// send buttons, the folder page's list, and cleaning "Temp".
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "client/convert/document_form.h"
#include "client/core/dialogs.h"

namespace orufax::submit {

// Lines of a submission file that contain "dacom," (text form) or "form_" (the other
// forms). Throws FileError.
int CountDestinations(const std::filesystem::path& submissionFile, convert::DocumentForm form);

// The folder of a tab of the folder page: the document folder, or one of its six
// sub-folders (CP949 folder in, file-system path out).
std::filesystem::path TabFolder(const std::string& folderCp949, int tab);

// The file names (without folder) of the entries of `folder` that match `patternCp949`
// and contain "."; nullopt when the folder does not exist. Sorted by the list order.
std::optional<std::vector<std::string>> ListFolder(const std::filesystem::path& folder,
                                                   const std::string& patternCp949);

// Deletes every file in `folder` that matches `mask`; a file that cannot be deleted is
// left without complaint.
void DeleteFilesByMask(const std::filesystem::path& folder, const std::string& mask);

namespace msg {
MessageBox NoSourceFile();
// typeLabel is UTF-8.
MessageBox ConfirmSingle(const std::string& typeLabel, int destinations);
MessageBox Sent();
MessageBox ConnectFailed();
// The upload went through but what follows it failed: the user must not send again.
MessageBox SentButAfterwardsFailed(const std::string& what);
// A batch broke off: which files are at the service already, and what failed.
MessageBox BatchBrokeOff(const std::vector<std::string>& sentNames, const std::string& what);
MessageBox NoCurrentItem();
MessageBox NothingConverted();
MessageBox ConfirmBatch();
MessageBox FolderMissing();
MessageBox NothingToDelete();
// Another program kept the working folder's submission lock past the wait; `why` is the
// lock's message (Korean first).
MessageBox FolderBusy(const std::string& why);
}  // namespace msg

// Submission file names carry the second of their conversion: in a run of several
// documents (the folder page's batch, orufax-cli send) each conversion is followed by
// this wait before the next, so that no two of them share a second, and with one type
// code a name.
inline constexpr std::chrono::milliseconds kConversionGap{1000};

inline constexpr const char* kSending = "전송중입니다.";
inline constexpr const char* kSentLabel = "전송완료";
inline constexpr const char* kConverting = "데이터 변환중이니 잠시 기다려 주세요.";
inline constexpr const char* kWaitingForFolder = "다른 프로그램의 전송이 끝나기를 기다리고 있습니다.";

}  // namespace orufax::submit
