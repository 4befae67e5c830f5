/*
 * Converts one engraver model between its record and a single line of separated fields, as
 * [EngraverTypes] lists it. Parse splits the line with Fields and reads each field leniently, so a
 * missing or malformed field becomes 0 or empty; Format writes the same fields back in the same
 * order. Generation 2 and later append the sub-items, each a '#'-separated group, and the fifteen
 * further values, which both directions narrow to their stored widths through kFurtherBits and
 * ToWidth.
 */
#include "foundation/KX_EngraverType.h"

#include "platform/NumericLocale.h"

#include <cstdlib>
#include <vector>

namespace {

// The stored width of each further value: 16, 32 or 8 bits.
constexpr int kFurtherBits[KX_EngraverType::kFurtherValues] = {16, 16, 16, 16, 16, 16, 16, 32,
                                                               8,  16, 16, 32, 32, 32, 32};

// Fields numbered from 1; a field that is not there is empty.
class Fields {
public:
    // Every separator starts a new field, so "a;;b" gives three fields with an empty second, and
    // an empty text gives one empty field. The last find returns npos, and substr then takes the
    // rest of the text.
    Fields(const std::string& text, char separator) {
        std::size_t start = 0;
        for (;;) {
            std::size_t end = text.find(separator, start);
            m_fields.push_back(text.substr(start, end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    const std::string& operator[](std::size_t n) const {
        // A static empty string lets a missing field be returned by reference like a present one.
        static const std::string empty;
        return n >= 1 && n <= m_fields.size() ? m_fields[n - 1] : empty;
    }

private:
    std::vector<std::string> m_fields;
};

// Integers as the C library reads them: leading digits, 0 when there are none.
long long Integer(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

double Decimal(const std::string& text) {
    return platform::ParseDecimal(text.c_str());
}

// The halves of "low+high"; without '+', the upper half is empty.
std::pair<std::string, std::string> Halves(const std::string& field) {
    std::size_t plus = field.find('+');
    if (plus == std::string::npos)
        return {field, ""};
    return {field.substr(0, plus), field.substr(plus + 1)};
}

KX_Range<float> FloatRange(const std::string& field) {
    auto [low, high] = Halves(field);
    return {float(Decimal(low)), float(Decimal(high))};
}

KX_Range<std::int16_t> ShortRange(const std::string& field) {
    auto [low, high] = Halves(field);
    return {std::int16_t(Integer(low)), std::int16_t(Integer(high))};
}

std::string Printf(const char* format, auto value) {
    return platform::FormatDecimal(format, value);
}

std::string Float(double value) {
    return Printf("%f", value);
}

std::string Long(long value) {
    return Printf("%ld", value);
}

// Narrowing keeps the low bits and their sign: 300 at 8 bits becomes 44, and 40000 at 16 bits
// becomes -25536.
std::int32_t ToWidth(int bits, long long value) {
    switch (bits) {
    case 8:
        return std::int8_t(value);
    case 16:
        return std::int16_t(value);
    default:
        return std::int32_t(value);
    }
}

} // namespace

void KX_EngraverSubItem::Parse(const std::string& text, char separator) {
    Fields f(text, separator);
    m_first = std::uint16_t(Integer(f[1]));
    m_second = std::uint32_t(Integer(f[2]));
    m_third = std::uint8_t(Integer(f[3]));
    m_fourth = std::uint8_t(Integer(f[4]));
}

std::string KX_EngraverSubItem::Format(char separator) const {
    const std::string sep(1, separator);
    return Long(m_first) + sep + Long(long(m_second)) + sep + Long(m_third) + sep + Long(m_fourth);
}

KX_EngraverType::KX_EngraverType() {
    Reset();
}

void KX_EngraverType::Reset() {
    m_number = 0;
    m_name = "";
    m_accel = 0;
    m_corrK = {};
    m_offsetX = m_offsetY = m_offsetZ = {};
    m_accelSetting = {};
    m_maxGraveVelocity = m_maxCutVelocity = 0;
    m_rotary = {};
    m_width = m_height = 0;
    m_stepSize = 0;
    m_generation = 0;
    m_readFromFile = 0;
    m_subItems.RemoveAll();
    for (int i = 0; i < kSubItems; ++i)
        m_subItems.AddTail(KX_EngraverSubItem());
    m_further = {};
}

std::int32_t KX_EngraverType::GetFurtherValue(int i) const {
    return i >= 0 && i < kFurtherValues ? m_further[i] : 0;
}

void KX_EngraverType::SetFurtherValue(int i, std::int32_t value) {
    if (i >= 0 && i < kFurtherValues)
        m_further[i] = ToWidth(kFurtherBits[i], value);
}

void KX_EngraverType::Parse(const std::string& text, char separator) {
    Fields f(text, separator);
    m_name = f[1].c_str();
    m_accel = float(Decimal(f[2]));
    for (int i = 0; i < 3; ++i)
        m_corrK[i] = std::int16_t(Integer(f[3 + i]));
    m_offsetX = FloatRange(f[6]);
    m_offsetY = FloatRange(f[7]);
    m_offsetZ = FloatRange(f[8]);
    for (int i = 0; i < 4; ++i)
        m_accelSetting[i] = std::int16_t(Integer(f[9 + i]));
    // Whole cm/s, at their full value: a 16-bit cut would turn 40000 into -25536.
    m_maxGraveVelocity = double(Integer(f[13]));
    m_maxCutVelocity = double(Integer(f[14]));
    m_rotary = ShortRange(f[15]);
    m_width = std::int32_t(Integer(f[16]));
    m_height = std::int32_t(Integer(f[17]));
    m_stepSize = Decimal(f[18]);
    // An empty generation field means 1, so a line that ends before field 19 is read as generation
    // 1.
    m_generation = f[19].empty() ? 1 : std::int16_t(Integer(f[19]));
    // Below generation 2 the sub-items and further values are left as they were, so a record
    // reused without Reset keeps them. With three sub-items, fields 20 to 22 are the sub-items and
    // the further values take fields 23 to 37.
    if (m_generation >= 2) {
        const int count = m_subItems.GetCount();
        for (int i = 1; i <= count; ++i)
            m_subItems.GetAtIndex(i).Parse(f[19 + i], '#');
        for (int i = 0; i < kFurtherValues; ++i)
            m_further[i] = ToWidth(kFurtherBits[i], Integer(f[20 + count + i]));
    }
    m_readFromFile = 1;
}

std::string KX_EngraverType::Format(char separator) const {
    // The name is the first field with no separator before it, matching Fields numbering from 1.
    std::string text = m_name.str();
    auto add = [&](const std::string& field) { text += separator + field; };
    auto pair = [&](const std::string& low, const std::string& high) { add(low + '+' + high); };
    add(Float(m_accel));
    for (std::int16_t k : m_corrK)
        add(Long(k));
    pair(Float(m_offsetX.low), Float(m_offsetX.high));
    pair(Float(m_offsetY.low), Float(m_offsetY.high));
    pair(Float(m_offsetZ.low), Float(m_offsetZ.high));
    for (std::int16_t a : m_accelSetting)
        add(Long(a));
    // Velocities are written with "%f", such as 40000.000000; Parse's Integer stops at the '.' and
    // reads back 40000.
    add(Float(m_maxGraveVelocity));
    add(Float(m_maxCutVelocity));
    pair(Long(m_rotary.low), Long(m_rotary.high));
    add(Long(m_width));
    add(Long(m_height));
    add(Float(m_stepSize));
    // Generation 1 or lower writes nothing after the step size, which Parse reads back as
    // generation 1.
    if (m_generation > 1) {
        add(Long(m_generation));
        KX_EngraverSubItemList::Position pos;
        for (m_subItems.GetHeadPosition(pos); m_subItems.IsValid(pos); m_subItems.GetNext(pos))
            add(m_subItems.GetAt(pos).Format('#'));
        for (std::int32_t v : m_further)
            add(Long(v));
    }
    return text;
}
