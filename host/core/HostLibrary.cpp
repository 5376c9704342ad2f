// Anchor of the host stand-in library: the version text the host reports.
namespace vantor {
namespace host {

const char* hostVersion()
{
    return "4.0.0-standin";
}

} // namespace host
} // namespace vantor
