// Files already in the submission format: service-form files and shipping-record cards.
#include <string>
#include <string_view>

#include "client/convert/conversion_error.h"
#include "client/convert/converter.h"
#include "client/convert/cp949_text.h"
#include "client/core/textrules.h"

namespace orufax::convert {

namespace {
void CopyLines(ConversionContext& ctx) {
    std::size_t size = 0;
    for (auto l : ctx.input) size += l.size() + 2;
    ctx.output.Reserve(size);
    for (auto l : ctx.input) ctx.output.Add(l);
}
}  // namespace

void CopyShippingCards(ConversionContext& ctx) {
    ctx.typeCode = std::string(kCodeShippingCard);
    CopyLines(ctx);
    ctx.completed = true;
}

void ConvertServiceForm(ConversionContext& ctx) {
    if (ctx.input.empty()) throw ConversionError(Where(ctx.sourceName, 0) + "the file has no line");
    for (std::size_t i = 0; i < ctx.input.size(); ++i) {
        const std::string_view line = ctx.input[i];
        if (!ContainsText(line, "form_")) continue;
        const std::vector<std::string> fields = Split(line, ',');
        if (fields.size() < 3)
            throw ConversionError(ctx.At(i) + "the header line \"" + DisplayText(line) + "\" has " +
                                  std::to_string(fields.size()) +
                                  (fields.size() == 1 ? " field" : " fields") +
                                  "; it needs three: form name, fax number, destination name");
        ctx.directory->Add(TrimView(fields[2]), TrimView(fields[1]));
    }
    CopyLines(ctx);

    const std::string_view first = ctx.input.front();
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
