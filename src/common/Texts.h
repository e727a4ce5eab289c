#pragma once

#include <string>

// The program's own texts, as Windows-1251 bytes. They are written here once, in UTF-8,
// and converted at start; every other unit uses these constants.
namespace pelmiro::text {

// Names and titles.
extern const std::string AppTitle;          // "Qinsor Pelmiro"
extern const std::string LegacyBoxTitle;    // "Morvane Qinsor Pelmiro"
extern const std::string InfoTitle;         // "Информация"
extern const std::string InfoTitlePrefix;   // "Информация: "
extern const std::string ErrorTitlePrefix;  // "Ошибка: "
extern const std::string OkButton;  // "ОК" (Cyrillic letters): the button of a message box

// Settings.
extern const std::string DomainPlaceholder;    // "Введите домен"
extern const std::string PasswordPlaceholder;  // "Пароль"
extern const std::string LegacyImportNotice;
extern const std::string AutostartName;  // "MorPelmiro"

// Start-up comparison box: First + prev + Middle + current + Last.
extern const std::string AddressChangedFirst;
extern const std::string AddressChangedMiddle;
extern const std::string AddressChangedLast;

// Update run: statuses and notices.
extern const std::string UpdatingStatus;
extern const std::string OkNotice;
extern const std::string OkStatus;
extern const std::string BadPasswordNotice;
extern const std::string BadPasswordStatus;
extern const std::string TooOftenNotice;
extern const std::string TooOftenStatus;
extern const std::string SameIpNotice;
extern const std::string SameIpStatus;
extern const std::string UnavailableNotice;
extern const std::string UnavailableStatus;
extern const std::string UnknownNotice;
extern const std::string UnknownStatus;
extern const std::string QueryLinkSuffix;  // "; <a href=\"getip\">узнать</a> IP адрес"
extern const std::string Ellipsis;         // "…", one byte: after a cut service text

// Update run: an update that came to nothing. Its status line is FailureStatusFirst + what
// failed + " (" + the time of day + ")" + FailureStatusLast; one notice per run, titled
// ErrorTitle, tells the first failure.
extern const std::string ErrorTitle;          // "Ошибка"
extern const std::string FailureStatusFirst;  // "<font color=\"clRed\">"
extern const std::string FailureStatusLast;   // "</font>"
extern const std::string UnreachableFailure;  // "нет связи с сервером"
extern const std::string BadAnswerFailure;    // "неверный ответ сервера"
extern const std::string NotSavedFailure;     // + the error of the save
extern const std::string UnreachableNotice;
extern const std::string BadAnswerNotice;
extern const std::string NotSavedNotice;  // + "\r\n" + the error of the save

// Address monitor.
extern const std::string NoAddressNotice;
extern const std::string NoAddressNoticeRouter;  // appended when ModemRouter is on
extern const std::string NoAddressLine;
extern const std::string NoAddressLineRouter;      // appended when ModemRouter is on
extern const std::string FirstAddressNoticeFirst;  // + L + FirstAddressNoticeLast
extern const std::string FirstAddressNoticeLast;
extern const std::string SameAddressNoticeFirst;  // + L + "!"
extern const std::string SameAddressNoticeLast;
extern const std::string ChangedAddressNoticeFirst;  // + PrevIp + Middle + L + Last
extern const std::string ChangedAddressNoticeMiddle;
extern const std::string ChangedAddressNoticeLast;

// Address query.
extern const std::string ModemAddressNotice;  // "IP адрес модема: "
extern const std::string ServerUnreachable;

// Status list.
extern const std::string SupportProject;   // "Поддержать проект"
extern const std::string InitialAddress;   // "IP-адрес: 127.0.0.1"
extern const std::string AddressPrefix;    // "IP адрес: "
extern const std::string DomainsHeading;   // "Статус доменов:"
extern const std::string NoDataEmptyName;  // gray "Нет данных"
extern const std::string NoDataSuffix;  // "</font>: <font color=\"clGray\">нет данных</font>"
extern const std::string AddDomainsHint;

// Tray and second start.
extern const std::string AlreadyRunning;  // "Программа уже запущена!"
extern const std::string HideWindow;      // "Скрыть окно"
extern const std::string ShowWindow;      // "Показать окно"
extern const std::string UpdateIp;        // "Обновить IP"
extern const std::string Exit;            // "Выход"

// Settings dialog.
extern const std::string CannotDeleteLast;  // "Нельзя удалять последнюю запись!"
extern const std::string EncryptedPassword;  // "Зашифрованный пароль"

// About box: "Версия: " + version.
extern const std::string VersionPrefix;
extern const std::string ServicePrefix;  // "<br><br>Сервис "

// Settings dialog: why a domain name or a password was not taken.
extern const std::string NameRefusedTooLong;
extern const std::string NameRefusedEmpty;
extern const std::string NameRefusedSpace;
extern const std::string NameRefusedEquals;
extern const std::string NameRefusedTaken;
extern const std::string NameRefusedCharacter;
extern const std::string PasswordBadCharacter;
// Below the reason when the editor stays open for a correction.
extern const std::string NameRefusedFixOrEscape;
extern const std::string PasswordRefusedFixOrEscape;

// Status list: the address line's context menu.
extern const std::string CopyText;  // "Копировать"

}  // namespace pelmiro::text

// Settings dialog: a password that the editor does not take; the editor stays open for a
// correction (PasswordRefusedFixOrEscape below the reason).
namespace pelmiro::text {
extern const std::string PasswordRefusedTooLong;  // no more than 16 characters
extern const std::string PasswordRefusedMissing;  // a new entry needs a password
}  // namespace pelmiro::text
