/*
 * Holds a constant table with one row for each code page, and hands it out as a read-only view.
 * The order carries meaning twice: a row's place settles ties between pages, and a character's
 * place in its string is its frequency rank. The strings are UTF-8, so a rank has to be counted in
 * decoded characters, not bytes: "é" takes two bytes and "的" three.
 */
#include "subtitles/language_profiles.h"

namespace subtitles {
namespace {

// Frequencies from ordinary prose and dialogue of each language; where a page
// serves several languages, theirs merged. Only the order matters.
constexpr LanguageProfile kProfiles[] = {
    {TextEncoding::Windows1252, Script::Latin, "éáàèóíçúñêãüöäßôâûùîëïõåøæœìòÿýðþ", 0},
    {TextEncoding::Windows1251, Script::Cyrillic, "оеаинтсрвлкмдпуяызьбгчйхжшюцщэфъёіїєґўјљњћџђ",
     204},
    {TextEncoding::Windows1250, Script::Latin, "áéíóöüőěúűýčřšžąęłśżůćńźťďňäôľĺŕăâîşţđ", 238},
    {TextEncoding::Windows1254, Script::Latin, "ıçşğüöâîû", 162},
    {TextEncoding::Windows1257, Script::Latin, "āšēėīūžųčąįņęļķģõäöü", 186},
    {TextEncoding::Windows1253, Script::Greek, "αοειτνσηκπρυμλάέίόδγςήύχθώφβξζψϊϋΐΰ", 161},
    {TextEncoding::Windows1255, Script::Hebrew, "יוהלאמרבתשנעכדקםפחסןגצזטךףץ", 177},
    {TextEncoding::Windows1256, Script::Arabic, "اليمونرتبهةعفكدسقأحجىإذطصشخزثضءغظآؤئپچژگکی", 178},
    {TextEncoding::Windows874, Script::Thai, "านรอกเงมยลวดทสตะไหขบคจพแชปถโญธภใศผฝซฉฟษฐ", 222},
    {TextEncoding::Windows1258, Script::Latin, "ươđăêôâàáèéíóúùýãõ", 163},
    {TextEncoding::Windows936, Script::Chinese,
     "的一是不了在人有我他这个们中来上大为和国地到以说时要就出会可也你对生能而子那得于着下自之"
     "年过发后作里用道行所然家种事成方多经么去法学如都同现当没动面起看定天分还进好小部其些主样"
     "理心她本前开但因只从想实日者意无力它与长把机十民第公此已工使情明性知全三又关点正业外将两"
     "高间由问很最重并物手应向头文体美相见被利什二等产或新己制身果加西月话合回特代内信表化老给"
     "吗呢吧啊您谁哪怎么样走快别让叫说听看",
     134},
    {TextEncoding::Windows950, Script::Chinese,
     "的一是不了在人有我他這個們中來上大為和國地到以說時要就出會可也你對生能而子那得於著下自之"
     "年過發後作裡用道行所然家種事成方多經麼去法學如都同現當沒動面起看定天分還進好小部其些主樣"
     "理心她本前開但因只從想實日者意無力它與長把機十民第公此已工使情明性知全三又關點正業外將兩"
     "高間由問很最重並物手應向頭文體美相見被利什二等產或新己制身果加西月話合回特代內信表化老給"
     "嗎呢吧啊您誰哪怎麼樣走快別讓叫說聽看",
     136},
    {TextEncoding::Windows932, Script::Japanese,
     "日一人大年出本中子見国言上分生手自行者二間事思時気会十家女三前的方入小地合後目長場代私下"
     "立部学物月田何来彼話体動社知理山内同心発高実作当新世今書度明五戦力名金性対意用男主通関文"
     "屋感郎業定政持道外取所現",
     128},
    {TextEncoding::Windows949, Script::Korean,
     "이다는의에가고하지서을를기리로도사나어한아자그수요해게거니면시대만정주일것보있우없내네제라"
     "까습세데들무오말안여전모원알걸왜좋마너뭐저야인생각할했된되었같미잖죠건난봐줘",
     129},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run of the program and can
// be kept without copying. Its length comes from the array, so a row added above is included
// without a change here.
std::span<const LanguageProfile> LanguageProfiles() { return kProfiles; }

}  // namespace subtitles
