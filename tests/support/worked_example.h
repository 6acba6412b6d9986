// The worked example every level of the tests meets: protocol 152, linked at 1400000000,
// built under D:\work\src, and the 105 bytes of info.txt the exe writes for it.
#pragma once

#include <string>

namespace l2bi {

inline const std::string kWorkedPath = "D:\\work\\src\\Inc\\UnTemplate.h";
inline const std::string kWorkedBuildLines =
    "D2AZ=152\r\nBUILD_TS=1400000000\r\nBUILD_DATE=\"2014-05-13 04:53:20\"\r\n";
inline const std::string kWorkedInfoTxt =
    kWorkedBuildLines + "STR_REF=\"D:\\work\\src\\Inc\\UnTemplate.h\"\r\n";

}  // namespace l2bi
