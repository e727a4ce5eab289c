#pragma once

#include <string>

// The program's own texts, as Windows-1251 bytes. They are written here once, in UTF-8,
// and converted at start; every other unit uses these constants.
namespace pelmiro::text {

// Names and titles.
extern const std::string kAppTitle;          // "Qinsor Pelmiro"
extern const std::string kLegacyBoxTitle;    // "Morvane Qinsor Pelmiro"
extern const std::string kInfoTitle;         // "Информация"
extern const std::string kInfoTitlePrefix;   // "Информация: "
extern const std::string kErrorTitlePrefix;  // "Ошибка: "
extern const std::string kOkButton;  // "ОК" (Cyrillic letters): the button of a message box

// Settings.
extern const std::string DomainPlaceholder;    // "Введите домен"
extern const std::string PasswordPlaceholder;  // "Пароль"
extern const std::string kLegacyImportNotice;
extern const std::string kAutostartName;  // "MorPelmiro"

// Start-up comparison box: First + prev + Middle + current + Last.
extern const std::string kAddressChangedFirst;
extern const std::string kAddressChangedMiddle;
extern const std::string kAddressChangedLast;

// Update run: statuses and notices.
extern const std::string kUpdatingStatus;
extern const std::string kOkNotice;
extern const std::string kOkStatus;
extern const std::string kBadPasswordNotice;
extern const std::string kBadPasswordStatus;
extern const std::string kTooOftenNotice;
extern const std::string kTooOftenStatus;
extern const std::string kSameIpNotice;
extern const std::string kSameIpStatus;
extern const std::string kUnavailableNotice;
extern const std::string kUnavailableStatus;
extern const std::string kUnknownNotice;
extern const std::string kUnknownStatus;
extern const std::string kQueryLinkSuffix;  // "; <a href=\"getip\">узнать</a> IP адрес"
extern const std::string kEllipsis;         // "…", one byte: after a cut service text

// Update run: an update that came to nothing. Its status line is kFailureStatusFirst + what
// failed + " (" + the time of day + ")" + kFailureStatusLast; one notice per run, titled
// kErrorTitle, tells the first failure.
extern const std::string kErrorTitle;          // "Ошибка"
extern const std::string kFailureStatusFirst;  // "<font color=\"clRed\">"
extern const std::string kFailureStatusLast;   // "</font>"
extern const std::string kUnreachableFailure;  // "нет связи с сервером"
extern const std::string kBadAnswerFailure;    // "неверный ответ сервера"
extern const std::string kNotSavedFailure;     // + the error of the save
extern const std::string kUnreachableNotice;
extern const std::string kBadAnswerNotice;
extern const std::string kNotSavedNotice;  // + "\r\n" + the error of the save

// Address monitor.
extern const std::string kNoAddressNotice;
extern const std::string kNoAddressNoticeRouter;  // appended when ModemRouter is on
extern const std::string kNoAddressLine;
extern const std::string kNoAddressLineRouter;      // appended when ModemRouter is on
extern const std::string kFirstAddressNoticeFirst;  // + L + kFirstAddressNoticeLast
extern const std::string kFirstAddressNoticeLast;
extern const std::string kSameAddressNoticeFirst;  // + L + "!"
extern const std::string kSameAddressNoticeLast;
extern const std::string kChangedAddressNoticeFirst;  // + PrevIp + Middle + L + Last
extern const std::string kChangedAddressNoticeMiddle;
extern const std::string kChangedAddressNoticeLast;

// Address query.
extern const std::string kModemAddressNotice;  // "IP адрес модема: "
extern const std::string kServerUnreachable;

// Status list.
extern const std::string kSupportProject;   // "Поддержать проект"
extern const std::string kInitialAddress;   // "IP-адрес: 127.0.0.1"
extern const std::string kAddressPrefix;    // "IP адрес: "
extern const std::string kDomainsHeading;   // "Статус доменов:"
extern const std::string kNoDataEmptyName;  // gray "Нет данных"
extern const std::string kNoDataSuffix;  // "</font>: <font color=\"clGray\">нет данных</font>"
extern const std::string kAddDomainsHint;

// Tray and second start.
extern const std::string kAlreadyRunning;  // "Программа уже запущена!"
extern const std::string kHideWindow;      // "Скрыть окно"
extern const std::string kShowWindow;      // "Показать окно"
extern const std::string kUpdateIp;        // "Обновить IP"
extern const std::string kExit;            // "Выход"

// Settings dialog.
extern const std::string kCannotDeleteLast;  // "Нельзя удалять последнюю запись!"
extern const std::string kEncryptedPassword;  // "Зашифрованный пароль"

// About box: "Версия: " + version.
extern const std::string kVersionPrefix;
extern const std::string kServicePrefix;  // "<br><br>Сервис "

// Settings dialog: why a domain name or a password was not taken.
extern const std::string kNameRefusedTooLong;
extern const std::string kNameRefusedEmpty;
extern const std::string kNameRefusedSpace;
extern const std::string kNameRefusedEquals;
extern const std::string kNameRefusedTaken;
extern const std::string kNameRefusedCharacter;
extern const std::string kPasswordBadCharacter;
// Below the reason when the editor stays open for a correction.
extern const std::string kNameRefusedFixOrEscape;
extern const std::string kPasswordRefusedFixOrEscape;

// Status list: the address line's context menu.
extern const std::string kCopyText;  // "Копировать"

}  // namespace pelmiro::text

// Settings dialog: a password that the editor does not take; the editor stays open for a
// correction (kPasswordRefusedFixOrEscape below the reason).
namespace pelmiro::text {
extern const std::string kPasswordRefusedTooLong;  // no more than 16 characters
extern const std::string kPasswordRefusedMissing;  // a new entry needs a password
}  // namespace pelmiro::text
