// Exception classes of the runtime: a message-carrying base and the math error
// that impossible geometric states raise.
#pragma once

#include <exception>
#include <string>

namespace velane {

class Exception : public std::exception {
public:
	explicit Exception(std::string message) : Message(std::move(message)) {}
	const char* what() const noexcept override { return Message.c_str(); }
	const std::string& GetMessage() const noexcept { return Message; }

private:
	std::string Message;
};

class EMathError : public Exception {
public:
	using Exception::Exception;
};

// Raised by lists and arrays for an index outside their bounds.
class EListError : public Exception {
public:
	using Exception::Exception;
};

} // namespace velane
