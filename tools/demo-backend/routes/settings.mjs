// Endpoints of the settings pages.
export default [];
