#include "common/Texts.h"

#include "common/Cp1251.h"

namespace pelmiro::text {
namespace {
std::string W(const char* utf8) { return Utf8ToCp1251(utf8); }
}  // namespace

const std::string AppTitle = "Qinsor Pelmiro";
const std::string LegacyBoxTitle = "Morvane Qinsor Pelmiro";
const std::string InfoTitle = W("Информация");
const std::string InfoTitlePrefix = W("Информация: ");
const std::string ErrorTitlePrefix = W("Ошибка: ");
const std::string OkButton = W("ОК");

const std::string DomainPlaceholder = W("Введите домен");
const std::string PasswordPlaceholder = W("Пароль");
const std::string LegacyImportNotice =
    W("Обнаружен файл настроек от старой версии!\r\n"
      "Все настройки будут скопированы в новый файл, а старый файл будет удалён.");
const std::string AutostartName = "MorPelmiro";

// The letter after the line break is the Latin c.
const std::string AddressChangedFirst =
    W("Со времени последнего запуска программы ваш IP адрес изменился\r\nc ");
const std::string AddressChangedMiddle = W(" на ");
const std::string AddressChangedLast = W(". Обновляем.");

const std::string UpdatingStatus = W("<font color=\"#C6C7C9\">обновляется...</font>");
const std::string OkNotice = W("Успешно обновлено!");
const std::string OkStatus = W("<font color=\"clGreen\">успешно обновлено</font>");
const std::string BadPasswordNotice = W("Неверная пара домен/пароль");
const std::string BadPasswordStatus = W("<font color=\"clRed\">неверная пара домен/пароль!</font>");
const std::string TooOftenNotice = W("Запрещено обновлять чаще раза в 5 минут!");
const std::string TooOftenStatus =
    W("<font color=\"clRed\">запрещено обновлять чаще раза в 5 минут!</font>");
const std::string SameIpNotice = W("Ваш IP адрес не изменился.");
const std::string SameIpStatus = W("IP адрес не изменился");
const std::string UnavailableNotice = W("Сервис временно недоступен!");
const std::string UnavailableStatus = W("<font color=\"clRed\">сервис временно недоступен!</font>");
const std::string UnknownNotice = W("Неизвестная ошибка!");
const std::string UnknownStatus = W("<font color=\"clRed\">неизвестная ошибка!</font>");
const std::string QueryLinkSuffix = W("; <a href=\"getip\">узнать</a> IP адрес");
const std::string Ellipsis = W("…");

const std::string ErrorTitle = W("Ошибка");
const std::string FailureStatusFirst = "<font color=\"clRed\">";
const std::string FailureStatusLast = "</font>";
const std::string UnreachableFailure = W("нет связи с сервером");
const std::string BadAnswerFailure = W("неверный ответ сервера");
const std::string NotSavedFailure = W("настройки не сохранены: ");
const std::string UnreachableNotice =
    W("Нет связи с сервером, обновление не выполнено! Возможно, вы отключены от Интернета.");
const std::string BadAnswerNotice = W("Неверный ответ сервера, обновление не выполнено!");
const std::string NotSavedNotice = W("Настройки не сохранены!");

// "Интренета" in the notice is the program's own spelling; the address line spells it right.
const std::string NoAddressNotice =
    W("Обнаружен модем в режиме роутера или локальный прокси-сервер, или вы отключились от "
      "Интренета - IP адрес недоступен!");
const std::string NoAddressNoticeRouter = W("\r\nАвтоматическое обновление через 30 минут.");
const std::string NoAddressLine =
    W("обнаружен модем в режиме роутера или локальный прокси-сервер, или вы отключились от "
      "Интернета! <a href=\"getip\">Узнать</a> IP адрес<br>Можете сразу нажать кнопку "
      "\"Обновить\".");
const std::string NoAddressLineRouter = W("<br>Включено автоматическое обновление раз в 30 минут.");
const std::string FirstAddressNoticeFirst = W("Ваш IP адрес стал ");
const std::string FirstAddressNoticeLast = W("! Начинаем обновление...");
const std::string SameAddressNoticeFirst = W("Ваш IP адрес вновь стал ");
const std::string SameAddressNoticeLast = "!";
const std::string ChangedAddressNoticeFirst = W("Ваш IP адрес изменился с ");
const std::string ChangedAddressNoticeMiddle = W(" на ");
const std::string ChangedAddressNoticeLast = W("! Начинаем обновление...");

const std::string ModemAddressNotice = W("IP адрес модема: ");
const std::string ServerUnreachable = W("Сервер недоступен! Возможно, вы отключены от Интернета!");

const std::string SupportProject = W("Поддержать проект");
const std::string InitialAddress = W("IP-адрес: 127.0.0.1");
const std::string AddressPrefix = W("IP адрес: ");
const std::string DomainsHeading = W("Статус доменов:");
const std::string NoDataEmptyName = W("<font color=\"clGray\">Нет данных</font>");
const std::string NoDataSuffix = W("</font>: <font color=\"clGray\">нет данных</font>");
const std::string AddDomainsHint =
    W("<font color=\"clGray\">Добавьте домены через настройки</font>");

const std::string AlreadyRunning = W("Программа уже запущена!");
const std::string HideWindow = W("Скрыть окно");
const std::string ShowWindow = W("Показать окно");
const std::string UpdateIp = W("Обновить IP");
const std::string Exit = W("Выход");

const std::string CannotDeleteLast = W("Нельзя удалять последнюю запись!");
const std::string EncryptedPassword = W("Зашифрованный пароль");

const std::string VersionPrefix = W("Версия: ");
const std::string ServicePrefix = W("<br><br>Сервис ");

const std::string NameRefusedTooLong = W("Имя домена не может быть длиннее 16 символов.");
const std::string NameRefusedEmpty = W("Введите имя домена.");
const std::string NameRefusedSpace = W("Имя домена не может содержать пробелы.");
const std::string NameRefusedEquals = W("Имя домена не может содержать знак \"=\".");
const std::string NameRefusedTaken = W("Такой домен уже есть в списке.");
const std::string NameRefusedCharacter =
    W("Имя домена содержит символ, которого нет в кодировке Windows-1251.");
const std::string NameRefusedFixOrEscape =
    W("Исправьте имя или нажмите Esc, чтобы отменить правку.");
const std::string PasswordBadCharacter =
    W("Пароль содержит символ, которого нет в кодировке Windows-1251.");
const std::string PasswordRefusedFixOrEscape =
    W("Исправьте пароль или нажмите Esc, чтобы отменить правку.");

const std::string CopyText = W("Копировать");

}  // namespace pelmiro::text

namespace pelmiro::text {
const std::string PasswordRefusedTooLong = W("Пароль не может быть длиннее 16 символов.");
const std::string PasswordRefusedMissing = W("Введите пароль домена.");
}  // namespace pelmiro::text
