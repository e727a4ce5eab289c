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
// The reason alone, and with "the password was not changed" when the rest of the edit is taken.
extern const std::string PasswordBadCharacter;
extern const std::string PasswordRefusedCharacter;
// Below the reason when the editor stays open for a correction ("ОК" of the dialog).
extern const std::string NameRefusedFixOrEscape;
extern const std::string PasswordRefusedFixOrEscape;

// Status list: the address line's context menu.
extern const std::string CopyText;  // "Копировать"

}  // namespace pelmiro::text
