// A few lines of everyday dialogue in each language a Windows code page
// serves, as the cue text of a small SubRip file: what a user's file in that
// page holds. The Vietnamese is written as Windows-1258 stores it, tone marks
// as combining characters after their vowels.
#pragma once

#include <string>

#include "subtitles/document.h"

namespace subtitles::test_support {

// One language's dialogue with the code page its bytes are to be made in. The encoding is the
// expected answer of detection as well as the target of the conversion, so each character of the
// text must exist in that page.
struct DialogueSample {
    const char* language;
    TextEncoding encoding;
    const char* text;  // UTF-8, four lines
};

inline constexpr DialogueSample kDialogueSamples[] = {
    {"Polish", TextEncoding::Windows1250,
     "Dzień dobry, jak się masz?\nNie wiem, gdzie są moje klucze.\n"
     "Muszę już iść, zadzwonię jutro.\nŻółta łódź płynęła po jeziorze."},
    {"Czech", TextEncoding::Windows1250,
     "Dobrý den, jak se máte?\nNevím, kde jsou moje klíče.\n"
     "Musím už jít, zavolám ti zítra.\nTo je příliš drahé, řekl jsem mu."},
    {"Hungarian", TextEncoding::Windows1250,
     "Jó napot, hogy van?\nNem tudom, hol vannak a kulcsaim.\n"
     "Most mennem kell, holnap felhívlak.\nŐ a legjobb barátom, de nem bízom benne."},
    {"Russian", TextEncoding::Windows1251,
     "Доброе утро, как дела?\nЯ не знаю, где мои ключи.\n"
     "Мне пора идти, я позвоню тебе завтра.\nЭто слишком дорого, сказал я ему."},
    {"French", TextEncoding::Windows1252,
     "Bonjour, ça va ?\nJe ne sais pas où sont mes clés.\n"
     "Je dois partir, je t'appelle demain.\nC'est trop cher, lui ai-je dit. Déjà l'été !"},
    {"German", TextEncoding::Windows1252,
     "Guten Morgen, wie geht's?\nIch weiß nicht, wo meine Schlüssel sind.\n"
     "Ich muss jetzt gehen, ich rufe dich morgen an.\nDas ist zu teuer, habe ich ihm gesagt."},
    {"Greek", TextEncoding::Windows1253,
     "Καλημέρα, τι κάνεις;\nΔεν ξέρω πού είναι τα κλειδιά μου.\n"
     "Πρέπει να φύγω τώρα, θα σε πάρω αύριο.\nΑυτό είναι πολύ ακριβό, του είπα."},
    {"Turkish", TextEncoding::Windows1254,
     "Günaydın, nasılsın?\nAnahtarlarımın nerede olduğunu bilmiyorum.\n"
     "Şimdi gitmem gerek, yarın seni ararım.\nBu çok pahalı, ona söyledim."},
    {"Hebrew", TextEncoding::Windows1255,
     "בוקר טוב, מה שלומך?\nאני לא יודע איפה המפתחות שלי.\n"
     "אני חייב ללכת עכשיו, אתקשר אליך מחר.\nזה יקר מדי, אמרתי לו."},
    {"Arabic", TextEncoding::Windows1256,
     "صباح الخير، كيف حالك؟\nلا أعرف أين مفاتيحي.\n"
     "يجب أن أذهب الآن، سأتصل بك غدا.\nهذا غالي جدا، قلت له."},
    {"Lithuanian", TextEncoding::Windows1257,
     "Labas rytas, kaip sekasi?\nNežinau, kur yra mano raktai.\n"
     "Turiu dabar eiti, paskambinsiu tau rytoj.\nTai per brangu, pasakiau jam. Ačiū, gerai."},
    {"Latvian", TextEncoding::Windows1257,
     "Labrīt, kā tev iet?\nEs nezinu, kur ir manas atslēgas.\n"
     "Man tagad jāiet, es tev piezvanīšu rīt.\nTas ir pārāk dārgi, es viņam teicu."},
    {"Vietnamese", TextEncoding::Windows1258,
     "Chào buô\u0309i sáng, ba\u0323n kho\u0309e không?\n"
     "Tôi không biê\u0301t chi\u0300a khóa cu\u0309a tôi ơ\u0309 đâu.\n"
     "Tôi pha\u0309i đi bây giơ\u0300, ngày mai tôi se\u0303 go\u0323i cho ba\u0323n.\n"
     "Cái này đă\u0301t quá, tôi đa\u0303 nói vơ\u0301i anh â\u0301y."},
    {"Thai", TextEncoding::Windows874,
     "สวัสดีตอนเช้า สบายดีไหม\nฉันไม่รู้ว่ากุญแจของฉันอยู่ที่ไหน\n"
     "ฉันต้องไปแล้ว พรุ่งนี้จะโทรหานะ\nมันแพงเกินไป ฉันบอกเขาแล้ว"},
    {"Japanese", TextEncoding::Windows932,
     "おはよう、元気？\n鍵がどこにあるのか分からない。\n"
     "もう行かなきゃ、明日電話するね。\nそれは高すぎるって彼に言ったよ。"},
    {"Simplified Chinese", TextEncoding::Windows936,
     "早上好，你好吗？\n我不知道我的钥匙在哪里。\n"
     "我现在得走了，明天给你打电话。\n这个太贵了，我跟他说过了。"},
    {"Korean", TextEncoding::Windows949,
     "좋은 아침이에요, 잘 지냈어요?\n제 열쇠가 어디 있는지 모르겠어요.\n"
     "이제 가야 해요, 내일 전화할게요.\n그건 너무 비싸다고 그에게 말했어요."},
    {"Traditional Chinese", TextEncoding::Windows950,
     "早安，你好嗎？\n我不知道我的鑰匙在哪裡。\n"
     "我現在得走了，明天給你打電話。\n這個太貴了，我跟他說過了。"},
};

// The sample's four lines as two SubRip cues of two lines each.
inline std::string DialogueSubRip(const std::string& text) {
    // Finds the end of line two by searching again just past the end of line one: in "a\nb\nc\nd"
    // that is index 3, which leaves "a\nb" and "c\nd". The text must hold at least two newlines.
    // With fewer the search gives npos, npos + 1 wraps to 0, and both cues would get the whole
    // text.
    const std::size_t second = text.find('\n', text.find('\n') + 1);
    // The newline at the split is dropped, and the blank line written in its place separates the
    // cues. The lines added here end in "\r\n" while the break inside a cue stays a bare '\n', so
    // a file made this way mixes both endings.
    return "1\r\n00:00:01,000 --> 00:00:03,000\r\n" + text.substr(0, second) +
           "\r\n\r\n2\r\n00:00:04,000 --> 00:00:06,000\r\n" + text.substr(second + 1) + "\r\n";
}

}  // namespace subtitles::test_support
