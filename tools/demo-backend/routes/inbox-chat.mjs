// Endpoints of the inbox-chat pages.
export default [];
