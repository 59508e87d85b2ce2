#pragma once
// Which document the user picked on the single-file fax pages: the four document types
// and their texts, the recognition rule, and what the window shows after a file is picked
// or dropped. The window only reads its controls, calls these and shows what they give.
// Window texts are UTF-8; document bytes are CP949.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "client/convert/document_form.h"
#include "client/convert/submission_format.h"
#include "client/core/dialogs.h"

namespace orufax::convert {

struct DocumentTypeInfo {
    int type;               // 1 sales slip, 2 invoice, 3 settlement statement, 4 card
    const char* checkBox;   // objectName of its check box
    const char* caption;    // the check box's caption
    const char* subject;    // the heading Label_Subject
    const char* typeLabel;  // the type label Label_Type
};

// The four types in their order; DocumentType(n) for n in 1..4 (anything else throws
// std::out_of_range).
std::span<const DocumentTypeInfo> DocumentTypes();
const DocumentTypeInfo& DocumentType(int type);

// A click on a document-type check box, after the box has toggled itself.
struct TypeSelection {
    // false: the clicked box was the ticked one and is now cleared: tick it again, and
    // change nothing else.
    bool changed = false;
    // When changed: clear the other three boxes (without running their handlers), show
    // the clicked caption bold and the others not bold, set Label_Subject and Label_Type
    // to these texts, clear Memo and Edt_File, and make `type` the current document type.
    int type = 0;
    std::string subject;
    std::string typeLabel;
};
TypeSelection SelectDocumentType(int clickedType, bool checkedNow);

// The file dialog of pages 0 and 2: start folder and pattern from the settings (UTF-8 here).
FilePick FaxFilePick(const std::string& folder, const std::string& pattern);

// True when the file is a document of the type: types 1, 2, 3 by the byte length of the
// last line (25, 85, 24), type 4 by a first line that begins "form_chulhacard,".
// Throws FileError when the file cannot be read.
bool MatchesDocumentType(const std::filesystem::path& path, int type);
bool MatchesDocumentTypeBytes(std::string_view bytes, int type);

// What the window does after a file was picked or dropped.
struct FaxFileCheck {
    enum class Action {
        Nothing,  // text form: nothing is examined
        Show,     // put `preview` into the page's preview
        Reject,   // page 0: show `box`, then clear Edt_File and Memo.
                  // page 2: put `preview` into Memo2, show `box`, then clear Memo2 and Edt_File2
        AskDate   // page 0: put `preview` into Memo, show `box` (OK / Cancel);
                  // on Cancel clear Edt_File and Memo, on OK keep both
    } action = Action::Nothing;
    std::string preview;  // the file's lines joined by "\n", as UTF-8
    std::optional<MessageBox> box;
};

// Association form: `file` is Edt_File's path and `documentType`, `typeLabel` (the text of
// Label_Type) and `today` take part; service form: `file` is Edt_File2's path (clear Memo2
// before the call); any other form: Nothing. Throws FileError when the file cannot be read.
FaxFileCheck ExamineFaxFile(DocumentForm form, const std::filesystem::path& file, int documentType,
                            std::string_view typeLabel, const LocalDateTime& today);

// The boxes, with their exact texts.
MessageBox WrongDocumentTypeBox(std::string_view typeLabel);
MessageBox FileDateBox(std::string_view fileYear, std::string_view fileMonth, std::string_view fileDay,
                       const LocalDateTime& today);
MessageBox NotServiceFormBox();

}  // namespace orufax::convert
