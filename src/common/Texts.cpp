/*
 * Defines the texts the program shows, converted once at start-up into the Windows-1251 bytes the
 * rest of the code works in; plain ASCII texts are stored as written.
 */
#include "common/Texts.h"

#include "common/Cp1251.h"

namespace pelmiro::text {
namespace {
// Runs during dynamic initialization: a literal with a character outside the code page throws
// std::invalid_argument out of an initializer, which ends the program before main.
std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }
}  // namespace

const std::string kAppTitle = "Qinsor Pelmiro";
const std::string kLegacyBoxTitle = "Morvane Qinsor Pelmiro";
const std::string kInfoTitle = W("Информация");
const std::string kInfoTitlePrefix = W("Информация: ");
const std::string kErrorTitlePrefix = W("Ошибка: ");
const std::string kOkButton = W("ОК");

// Compared byte for byte by EntryHasOwnPassword, RefuseEntryEdit and
// TStatusList::RebuildDomainLines; a name equal to DomainPlaceholder gets no status line and
// counts as no name yet.
const std::string DomainPlaceholder = W("Введите домен");
const std::string PasswordPlaceholder = W("Пароль");
// Notices break lines with CR LF, while status markup uses <br>.
const std::string kLegacyImportNotice =
    W("Обнаружен файл настроек от старой версии!\r\n"
      "Все настройки будут скопированы в новый файл, а старый файл будет удалён.");
const std::string kAutostartName = "MorPelmiro";

// The letter after the line break is the Latin c.
const std::string kAddressChangedFirst =
    W("Со времени последнего запуска программы ваш IP адрес изменился\r\nc ");
// The First, Middle and Last pieces are fragments that other text goes between, so Middle keeps a
// space on each side.
const std::string kAddressChangedMiddle = W(" на ");
const std::string kAddressChangedLast = W(". Обновляем.");

// Each Status text is a markup fragment for a domain's status line, and each has a plain-text
// Notice counterpart; the colour names inside the font tags go to the view as written.
const std::string kUpdatingStatus = W("<font color=\"#C6C7C9\">обновляется...</font>");
const std::string kOkNotice = W("Успешно обновлено!");
const std::string kOkStatus = W("<font color=\"clGreen\">успешно обновлено</font>");
const std::string kBadPasswordNotice = W("Неверная пара домен/пароль");
const std::string kBadPasswordStatus =
    W("<font color=\"clRed\">неверная пара домен/пароль!</font>");
const std::string kTooOftenNotice = W("Запрещено обновлять чаще раза в 5 минут!");
const std::string kTooOftenStatus =
    W("<font color=\"clRed\">запрещено обновлять чаще раза в 5 минут!</font>");
const std::string kSameIpNotice = W("Ваш IP адрес не изменился.");
const std::string kSameIpStatus = W("IP адрес не изменился");
const std::string kUnavailableNotice = W("Сервис временно недоступен!");
const std::string kUnavailableStatus =
    W("<font color=\"clRed\">сервис временно недоступен!</font>");
const std::string kUnknownNotice = W("Неизвестная ошибка!");
const std::string kUnknownStatus = W("<font color=\"clRed\">неизвестная ошибка!</font>");
// Appended after a status; its link, like the one in kNoAddressLine, has the href getip.
const std::string kQueryLinkSuffix = W("; <a href=\"getip\">узнать</a> IP адрес");
// Goes through W so that it becomes one code-page byte; AddressLineText appends it after the cut,
// so a cut line shows kAddressLineMaxChars + 1 characters.
const std::string kEllipsis = W("…");

const std::string kErrorTitle = W("Ошибка");
// These two wrap failure texts such as kUnreachableFailure in red markup; being ASCII, they need
// no W.
const std::string kFailureStatusFirst = "<font color=\"clRed\">";
const std::string kFailureStatusLast = "</font>";
const std::string kUnreachableFailure = W("нет связи с сервером");
const std::string kBadAnswerFailure = W("неверный ответ сервера");
const std::string kNotSavedFailure = W("настройки не сохранены: ");
const std::string kUnreachableNotice =
    W("Нет связи с сервером, обновление не выполнено! Возможно, вы отключены от Интернета.");
const std::string kBadAnswerNotice = W("Неверный ответ сервера, обновление не выполнено!");
const std::string kNotSavedNotice = W("Настройки не сохранены!");

// "Интренета" in the notice is the program's own spelling; the address line spells it right.
const std::string kNoAddressNotice =
    W("Обнаружен модем в режиме роутера или локальный прокси-сервер, или вы отключились от "
      "Интренета - IP адрес недоступен!");
// The Router texts are suffixes: the first extends the notice after a CR LF, and the second
// continues the markup line after <br>.
const std::string kNoAddressNoticeRouter = W("\r\nАвтоматическое обновление через 30 минут.");
const std::string kNoAddressLine =
    W("обнаружен модем в режиме роутера или локальный прокси-сервер, или вы отключились от "
      "Интернета! <a href=\"getip\">Узнать</a> IP адрес<br>Можете сразу нажать кнопку "
      "\"Обновить\".");
const std::string kNoAddressLineRouter =
    W("<br>Включено автоматическое обновление раз в 30 минут.");
const std::string kFirstAddressNoticeFirst = W("Ваш IP адрес стал ");
const std::string kFirstAddressNoticeLast = W("! Начинаем обновление...");
const std::string kSameAddressNoticeFirst = W("Ваш IP адрес вновь стал ");
const std::string kSameAddressNoticeLast = "!";
const std::string kChangedAddressNoticeFirst = W("Ваш IP адрес изменился с ");
const std::string kChangedAddressNoticeMiddle = W(" на ");
const std::string kChangedAddressNoticeLast = W("! Начинаем обновление...");

const std::string kModemAddressNotice = W("IP адрес модема: ");
const std::string kServerUnreachable = W("Сервер недоступен! Возможно, вы отключены от Интернета!");

const std::string kSupportProject = W("Поддержать проект");
// Shown on the address line until ShowAddress replaces it with kAddressPrefix followed by the
// address text.
const std::string kInitialAddress = W("IP-адрес: 127.0.0.1");
const std::string kAddressPrefix = W("IP адрес: ");
const std::string kDomainsHeading = W("Статус доменов:");
const std::string kNoDataEmptyName = W("<font color=\"clGray\">Нет данных</font>");
// Starts with </font>: to close the name tag that StatusList opens, so it must follow a name.
const std::string kNoDataSuffix = W("</font>: <font color=\"clGray\">нет данных</font>");
const std::string kAddDomainsHint =
    W("<font color=\"clGray\">Добавьте домены через настройки</font>");

const std::string kAlreadyRunning = W("Программа уже запущена!");
const std::string kHideWindow = W("Скрыть окно");
const std::string kShowWindow = W("Показать окно");
const std::string kUpdateIp = W("Обновить IP");
const std::string kExit = W("Выход");

const std::string kCannotDeleteLast = W("Нельзя удалять последнюю запись!");
const std::string kEncryptedPassword = W("Зашифрованный пароль");

const std::string kVersionPrefix = W("Версия: ");
const std::string kServicePrefix = W("<br><br>Сервис ");

// The 16 in both length refusals is written out and has to stay equal to kEntryMaxChars.
const std::string kNameRefusedTooLong = W("Имя домена не может быть длиннее 16 символов.");
const std::string kNameRefusedEmpty = W("Введите имя домена.");
const std::string kNameRefusedSpace = W("Имя домена не может содержать пробелы.");
const std::string kNameRefusedEquals = W("Имя домена не может содержать знак \"=\".");
const std::string kNameRefusedTaken = W("Такой домен уже есть в списке.");
const std::string kNameRefusedCharacter =
    W("Имя домена содержит символ, которого нет в кодировке Windows-1251.");
// RefusalText appends one of the two FixOrEscape texts after a newline, only when the editor stays
// open.
const std::string kNameRefusedFixOrEscape =
    W("Исправьте имя или нажмите Esc, чтобы отменить правку.");
const std::string kPasswordBadCharacter =
    W("Пароль содержит символ, которого нет в кодировке Windows-1251.");
const std::string kPasswordRefusedFixOrEscape =
    W("Исправьте пароль или нажмите Esc, чтобы отменить правку.");

const std::string kCopyText = W("Копировать");

}  // namespace pelmiro::text

namespace pelmiro::text {
// RefuseEntryEdit returns these for a password over kEntryMaxChars characters and for a missing
// password of an entry that needs one.
const std::string kPasswordRefusedTooLong = W("Пароль не может быть длиннее 16 символов.");
const std::string kPasswordRefusedMissing = W("Введите пароль домена.");
}  // namespace pelmiro::text
