// The maker's details that every version record of the system carries (the SDK library's and the
// plug-in's): the company name in Chinese, GBK-encoded, the web address and the e-mail address.
#pragma once

// 卓维克斯科技有限公司 in GBK; a macro so that it joins the description texts as a literal.
#define KINOLYT_MAKER_NAME_GBK "\xD7\xBF\xCE\xAC\xBF\xCB\xCB\xB9\xBF\xC6\xBC\xBC\xD3\xD0\xCF\xDE\xB9\xAB\xCB\xBE"

namespace kinolyt {

inline constexpr char kMakerUrl[] = "https://zorvex.example";
inline constexpr char kMakerEmail[] = "support@zorvex.example";

}  // namespace kinolyt
