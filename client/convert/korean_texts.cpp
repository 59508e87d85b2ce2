/*
 * Builds the fixed Korean texts once, on the first call, by converting their UTF-8 spellings to
 * CP949; every later call returns the same object.
 */
#include "client/convert/korean_texts.h"

#include "client/core/codec.h"

namespace orufax::convert {

const KoreanTexts& Ko() {
    static const KoreanTexts texts{
        Utf8ToCp949("년 "),     Utf8ToCp949("월 "),          Utf8ToCp949("일"),
        Utf8ToCp949("소계"),    Utf8ToCp949("합계"),         Utf8ToCp949("판매원표 번호 : "),
        Utf8ToCp949("일자 : "), Utf8ToCp949("주소 : "),      Utf8ToCp949("│"),
        Utf8ToCp949("책임자"),  Utf8ToCp949("판매원표"),     Utf8ToCp949("종합계산서"),
        Utf8ToCp949("정산서"),  Utf8ToCp949("기간생산자별"),
    };
    return texts;
}

}  // namespace orufax::convert
