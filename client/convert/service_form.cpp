// Files already in the submission format: service-form files and shipping-record cards.
#include <string>
#include <string_view>

#include "client/convert/conversion_error.h"
#include "client/convert/converter.h"
#include "client/convert/cp949_text.h"
#include "client/core/textrules.h"

namespace orufax::convert {

// Passes every line through unchanged and labels the result as shipping cards whatever the lines
// hold.
void CopyShippingCards(ConversionContext& ctx) {
    ctx.typeCode = std::string(kCodeShippingCard);
    for (std::string_view line; ctx.input->Next(line);) ctx.output.Add(line);
    ctx.completed = true;
}

void ConvertServiceForm(ConversionContext& ctx) {
    std::string first;  // the first line names the type code
    for (std::string_view line; ctx.input->Next(line);) {
        // Count() is the number of lines read so far, so 1 marks the first line.
        if (ctx.input->Count() == 1) first = line;
        // Any line containing form_ is a header: fields 2 and 1, trimmed, go to the directory as
        // destination name and fax number, and the header is still copied to the output.
        if (ContainsText(line, "form_")) {
            const std::vector<std::string> fields = Split(line, ',');
            if (fields.size() < 3)
                throw ConversionError(ctx.At(ctx.input->Count() - 1) + "the header line \"" +
                                      DisplayText(line) + "\" has " + std::to_string(fields.size()) +
                                      (fields.size() == 1 ? " field" : " fields") +
                                      "; it needs three: form name, fax number, destination name");
            ctx.directory->Add(TrimView(fields[2]), TrimView(fields[1]));
        }
        ctx.output.Add(line);
    }
    if (ctx.input->Count() == 0) throw ConversionError(Where(ctx.sourceName, 0) + "the file has no line");

    // Only the first line decides; form_chulha also matches a form_chulhacard line, and a first
    // line with none of the three names gives NO.
    if (ContainsText(first, "form_wonpyo"))
        ctx.typeCode = std::string(kCodeSalesSlip);
    else if (ContainsText(first, "form_chulha"))
        ctx.typeCode = std::string(kCodeShippingCard);
    else if (ContainsText(first, "form_daekum"))
        ctx.typeCode = std::string(kCodeSettlement);
    else
        ctx.typeCode = std::string(kCodeNone);
    ctx.completed = true;
}

}  // namespace orufax::convert
