/*
 * Gives the stored error code its message, code 0 here and the others through ErrorTextOf.
 */
#include "core/Base.h"

#include "core/VelanerH.h"

namespace velane {

std::string TBase::GetErrorMessage() const
{
	if (ErrorCode == 0)
		return "Normal Terminate";
	return ErrorTextOf(ErrorCode);
}

void TBase::SetErrorCode(std::int32_t code) noexcept
{
	if (code >= 0 && code <= 10)
		ErrorCode = code;
}

} // namespace velane
