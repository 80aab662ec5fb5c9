/*
 * Keeps the error messages in one table and looks them up by code, range-checked before each
 * access.
 */
#include "core/ErrorMessages.h"

namespace velane {

// Both lookups read entry code - 1 and ignore the Code field, so entries must stay in code order
// without gaps.
const std::array<TErrorMessage, 7> ErrorMessages = {{
	{1, "position detection pattern not found", "位置検出パターンがみつかりません。"},
	{2, "unsupported version", "サポートしていない型番です。"},
	{3, "version information of version 7 or above not found", "型番７以上の型番情報が見つかりません。"},
	{4, "coordinates cannot be determined", "座標を特定できません。"},
	{5, "errors cannot be corrected", "誤りを訂正できません。"},
	{6, "memory limit reached", ""},
	{7, "time limit reached", ""},
}};

std::string_view EnglishErrorOf(std::int32_t code) noexcept
{
	if (code == 0)
		return {};
	if (code < 1 || code > static_cast<std::int32_t>(ErrorMessages.size()))
		return "unknown error";
	return ErrorMessages[static_cast<std::size_t>(code - 1)].English;
}

std::string_view ComponentErrorOf(std::int32_t code) noexcept
{
	// Code 0 must stop here too: its index, code - 1, would fall outside the table.
	if (code < 1 || code > static_cast<std::int32_t>(ErrorMessages.size()))
		return {};
	return ErrorMessages[static_cast<std::size_t>(code - 1)].ComponentUtf8;
}

} // namespace velane
