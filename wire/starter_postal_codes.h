#pragma once
// The postal rows a new account set starts with; the client's local postal store starts from the
// same rows, so both sides read this one list.

namespace wire {

struct StarterPostalRow {
    const char *code;
    const char *province;
    const char *county;
};

inline constexpr StarterPostalRow starterPostalCodes[] = {
    {"100000", "北京市", "北京市"}, {"200000", "上海市", "上海市"}, {"300000", "天津市", "天津市"},
    {"400000", "重庆市", "重庆市"}, {"510000", "广东省", "广州市"}, {"518000", "广东省", "深圳市"},
    {"310000", "浙江省", "杭州市"}, {"210000", "江苏省", "南京市"}, {"430000", "湖北省", "武汉市"},
    {"610000", "四川省", "成都市"}, {"710000", "陕西省", "西安市"}, {"250000", "山东省", "济南市"}};

} // namespace wire
