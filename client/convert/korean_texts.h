#pragma once
// The fixed Korean texts that the conversion rules write or look for, as CP949 bytes.
// Made once from the UTF-8 source text through the codec.
#include <string>

namespace orufax::convert {

struct KoreanTexts {
    std::string year;            // "년 "
    std::string month;           // "월 "
    std::string day;             // "일"
    std::string subtotal;        // "소계"
    std::string total;           // "합계"
    std::string slipNumber;      // "판매원표 번호 : "
    std::string dateMark;        // "일자 : "
    std::string addressMark;     // "주소 : "
    std::string tableBar;        // "│" (U+2502)
    std::string manager;         // "책임자"
    std::string salesSlip;       // "판매원표"
    std::string invoice;         // "종합계산서"
    std::string settlement;      // "정산서"
    std::string producerPeriod;  // "기간생산자별"
};

const KoreanTexts& Ko();

}  // namespace orufax::convert
