// Endpoints of the admin-content pages.
export default [];
